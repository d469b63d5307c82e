// Requests as a sender may make them: any code, any bytes, served by a host that records what it is asked.
#include "RemoteRequests.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

class RecordingHost final : public mdlt::app::IRequestHost {
public:
  bool HasScriptState() const override { return state; }
  void RunChunk(const std::string &chunk) override
  {
    if (chunk.find("fail") != std::string::npos)
      error = "error in " + chunk;
  }
  void ReopenScriptState() override { state = true; }
  bool RunScriptFile(const std::string &name) override
  {
    if (name.find("fail") != std::string::npos)
      error = "error in " + name;
    return error.empty();
  }
  bool Busy() const override { return false; }
  std::string LastScriptError() const override { return error; }
  void ClearLastScriptError() override { error.clear(); }
  bool state = true;
  std::string error;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 2 || size > 8192)
    return 0;
  static const uint32_t codes[] = {mdlt::app::kConsoleLineRequest, mdlt::app::kScriptRequest,
                                   mdlt::app::kPresenceRequest, 0};
  RecordingHost host;
  host.state = (data[0] & 4) != 0;
  if (data[0] & 8)
    host.error = "an older error";
  mdlt::IpcRequest request;
  request.code = codes[data[0] & 3];
  if (request.code == 0)
    std::memcpy(&request.code, data, size >= 4 ? 4 : 1);
  request.data.assign(reinterpret_cast<const char *>(data + 1), size - 1);
  const mdlt::IpcReply reply = mdlt::app::HandleRequest(host, request);
  if (reply.result != 0 || reply.data.size() > mdlt::app::kMaxReplyChars)
    std::abort();
  // A script request always answers something, and never an error older than itself.
  if (request.code == mdlt::app::kScriptRequest && (reply.data.empty() || reply.data == "an older error"))
    std::abort();
  return 0;
}
