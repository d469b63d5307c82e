// A second program for the IPC and process tests: serves, requests, writes raw or broken frames, echoes its arguments.
#include "IpcChannel.h"
#include "IpcServer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Requests with this code end a serving peer after its reply.
constexpr uint32_t kQuitCode = 0xDEAD;

// Prints to standard error, which keeps standard output free for results. Status 2 sets a wrong
// call apart from the 1 of a failed connection or exchange.
int Usage()
{
  std::fputs("usage: ipc_test_peer serve NAME [MAXFRAME] | request NAME CODE TEXT [REPEAT] | raw NAME TEXT |\n"
             "       truncated NAME | badmagic NAME | args FILE ARG... | sleep MS | stdin-echo | fds | exit CODE\n",
             stderr);
  return 2;
}

// Answers every request with result = code + 1 and data = "re:" + data, until kQuitCode.
int Serve(const char *name, uint32_t maxFrame)
{
  mdlt::cIpcServer server;
  mdlt::IpcOptions options;
  options.maxFrameBytes = maxFrame;
  if (!server.Listen(name, options)) {
    std::fprintf(stderr, "%s\n", server.LastError().c_str());
    return 1;
  }
  std::printf("ready\n");
  // Standard output into a pipe is buffered, so without the flush a parent waiting for "ready"
  // would see nothing while the peer waits in Accept.
  std::fflush(stdout);
  for (;;) {
    auto channel = server.Accept(-1);
    if (!channel)
      continue;
    mdlt::IpcRequest request;
    // Clients are served one after another: this loop keeps one channel until a receive or a reply
    // fails, then the outer loop accepts the next.
    while (channel->ReceiveRequest(&request) == mdlt::IpcStatus::Ok) {
      mdlt::IpcReply reply{static_cast<int32_t>(request.code + 1), "re:" + request.data};
      if (!channel->SendReply(reply))
        break;
      // Tested after the reply, so the client that ends the server still gets its answer. If that
      // reply fails, the server goes on.
      if (request.code == kQuitCode)
        return 0;
    }
  }
}

int Request(const char *name, const char *code, const std::string &text, int repeat)
{
  std::string error;
  mdlt::IpcOptions options;
  options.maxFrameBytes = 0xFFFFFFFFu; // send what we are told to: the server decides
  auto channel = mdlt::IpcConnect(name, options, &error);
  if (!channel) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The code is read as decimal, so kQuitCode has to be given as 57005. The repeat count puts that
  // many x before the text: 3 and "ab" send "xxxab", which makes large frames from a short command
  // line.
  mdlt::IpcRequest request{static_cast<uint32_t>(std::strtoul(code, nullptr, 10)), 7 /* sender */,
                           std::string(static_cast<size_t>(repeat), 'x') + text};
  mdlt::IpcReply reply;
  if (!channel->Request(request, &reply, 10000)) {
    std::fprintf(stderr, "%s\n", channel->LastError().c_str());
    return 1;
  }
  std::printf("result=%d data=%s", reply.result, reply.data.c_str());
  return 0;
}

// Sends the bytes without building a request around them and waits for no reply; 0 means only that
// the write succeeded. The channel goes when the function returns.
int Raw(const char *name, const std::string &bytes)
{
  std::string error;
  auto channel = mdlt::IpcConnect(name, {}, &error);
  if (!channel || !channel->Write(bytes)) {
    std::fprintf(stderr, "%s\n", channel ? channel->LastError().c_str() : error.c_str());
    return 1;
  }
  return 0;
}

// Builds a request header by hand so that its fields can disagree with what follows. Numbers are
// stored lowest byte first whatever the machine's order: a size of 100 becomes the bytes 64 00 00
// 00 (hex) at offset 16.
std::string Header(uint32_t magic, uint32_t code, uint32_t size)
{
  std::string h(mdlt::kIpcRequestHeaderBytes, '\0');
  auto put = [&](size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
      h[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(0, magic, 4);
  put(4, code, 4);
  put(8, 0, 8);
  put(16, size, 4);
  return h;
}

} // namespace

// Each mode tests its own least argument count, which includes the program name and the mode. A
// known mode with too few arguments matches nothing and ends in the usage text.
int main(int argc, char **argv)
{
  if (argc < 2)
    return Usage();
  const std::string mode = argv[1];
  if (mode == "serve" && argc >= 3)
    return Serve(argv[2], argc >= 4 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : mdlt::kIpcMaxFrameBytes);
  if (mode == "request" && argc >= 5)
    return Request(argv[2], argv[3], argv[4], argc >= 6 ? std::atoi(argv[5]) : 0);
  if (mode == "raw" && argc >= 4)
    return Raw(argv[2], argv[3]);
  if (mode == "truncated" && argc >= 3) // announces 100 bytes, sends 10, ends
    return Raw(argv[2], Header(mdlt::kIpcRequestMagic, 12345, 100) + "0123456789");
  // The announced size, 4, matches "abcd", so the magic is what this frame tests.
  if (mode == "badmagic" && argc >= 3)
    return Raw(argv[2], Header(0x54544547u /* "GETT" */, 12345, 4) + "abcd");
  if (mode == "args" && argc >= 3) { // one argument per line, then the working folder and $PEER_VAR
    std::ofstream out(argv[2], std::ios::binary);
    for (int i = 3; i < argc; ++i)
      out << argv[i] << '\n';
    char cwd[4096];
    out << "cwd=" << (getcwd(cwd, sizeof cwd) ? cwd : "?") << '\n';
    const char *var = std::getenv("PEER_VAR");
    out << "PEER_VAR=" << (var ? var : "(unset)") << '\n';
    return 0;
  }
  if (mode == "sleep" && argc >= 3) {
    usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000);
    return 0;
  }
  if (mode == "stdin-echo") { // copies standard input to standard output, "err" to standard error
    std::fputs("err", stderr);
    // An int keeps EOF apart from the byte 0xFF.
    int c;
    while ((c = std::getchar()) != EOF)
      std::putchar(c);
    return 0;
  }
  if (mode == "fds") { // the open descriptors, as "0 1 2 "
    // Asking for the flags fails on a number that is not open, and the probe opens no descriptor
    // that would appear in its own list.
    for (int fd = 0; fd < 1024; ++fd)
      if (fcntl(fd, F_GETFD) != -1)
        std::printf("%d ", fd);
    return 0;
  }
  if (mode == "exit" && argc >= 3)
    return std::atoi(argv[2]);
  return Usage();
}
