// The Embree error function shared by the tracers: texts by code, a trace line for each error,
// one "Renderer error" box per render, shown on the user-interface thread even for errors that a
// worker thread raised.
#include "EmbreeErrors.h"

#include "MessageBox.h"
#include "QtTestFixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// One record for each call of the presenter; the thread id lets a test check where the box was
// shown.
struct cShownBox {
  std::string text, caption;
  uint32_t style;
  std::thread::id thread;
};

// Swaps the message box presenter for one that records the request and answers IDOK, so no test
// waits for a click. The vector has no lock: tests read it only on their own thread, after joining
// any workers.
class EmbreeErrors : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    QtTestFixture::SetUp();
    // The lambda captures this fixture, so TearDown must put the previous presenter back before
    // the fixture is destroyed.
    previous = mdlt::SetMessageBoxPresenter([this](const mdlt::cMessageBoxRequest &r) {
      boxes.push_back({r.text, r.caption, r.style, std::this_thread::get_id()});
      return mdlt::IDOK;
    });
    // The one-box allowance outlives a single test; without this call, a box shown by an earlier
    // test could suppress the one expected here.
    BeginEmbreeErrorReports();
  }
  void TearDown() override
  {
    mdlt::SetMessageBoxPresenter(previous);
    QtTestFixture::TearDown();
  }
  mdlt::MessageBoxPresenter previous;
  std::vector<cShownBox> boxes;
};

TEST_F(EmbreeErrors, TextsByCode)
{
  EXPECT_EQ(EmbreeErrorText(RTC_ERROR_NONE), nullptr);
  EXPECT_STREQ(EmbreeErrorText(RTC_ERROR_INVALID_ARGUMENT), "An invalid argument was specified.");
  EXPECT_STREQ(EmbreeErrorText(RTC_ERROR_INVALID_OPERATION), "The operation is not allowed for the specified object.");
  EXPECT_STREQ(EmbreeErrorText(RTC_ERROR_OUT_OF_MEMORY), "There is not enough memory left to complete the operation.");
  EXPECT_STREQ(EmbreeErrorText(RTC_ERROR_UNSUPPORTED_CPU), "The CPU is not supported as it does not support SSE2.");
  EXPECT_STREQ(EmbreeErrorText(RTC_ERROR_CANCELLED),
               "The operation got cancelled by an Memory Monitor Callback or Progress Monitor Callback function.");
  EXPECT_STREQ(EmbreeErrorText(RTC_ERROR_UNKNOWN), "An unknown error has occurred");
}

TEST_F(EmbreeErrors, ARealDeviceErrorShowsOneBoxPerRender)
{
  RTCDevice device = rtcNewDevice("ignore_config_files=1");
  ASSERT_NE(device, nullptr);
  rtcSetDeviceErrorFunction(device, &EmbreeErrorHandler, nullptr);
  const unsigned before = EmbreeErrorCount();
  // 999 and 998 are no geometry types, so Embree itself raises both errors and calls the handler:
  // the count rises by 2, the boxes by 1.
  EXPECT_EQ(rtcNewGeometry(device, static_cast<RTCGeometryType>(999)), nullptr);
  EXPECT_EQ(rtcNewGeometry(device, static_cast<RTCGeometryType>(998)), nullptr);
  EXPECT_EQ(EmbreeErrorCount(), before + 2) << "every error counts (and is traced)";
  ASSERT_EQ(boxes.size(), 1u) << "one box per render";
  EXPECT_EQ(boxes[0].caption, "Renderer error");
  const RTCError first = rtcGetDeviceError(device); // the first error, kept by the device
  ASSERT_NE(first, RTC_ERROR_NONE);
  EXPECT_EQ(boxes[0].text, EmbreeErrorText(first));
  EXPECT_EQ(boxes[0].style & mdlt::MB_ICONMASK, mdlt::MB_ICONEXCLAMATION);
  BeginEmbreeErrorReports();
  // Code 0 must not use up the new render's box: the count stays at 1 here, and the out-of-memory
  // error below still takes it to 2.
  EmbreeErrorHandler(nullptr, RTC_ERROR_NONE, "");
  EXPECT_EQ(boxes.size(), 1u) << "code 0 shows nothing";
  EmbreeErrorHandler(nullptr, RTC_ERROR_OUT_OF_MEMORY, "");
  EXPECT_EQ(boxes.size(), 2u) << "the next render shows its own box";
  rtcReleaseDevice(device);
}

TEST_F(EmbreeErrors, WorkerErrorsAreShownOnTheUiThread)
{
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i)
    workers.emplace_back([] { EmbreeErrorHandler(nullptr, RTC_ERROR_INVALID_OPERATION, "x"); });
  // Joining first means all four errors have been raised before the check, so an empty vector
  // shows that the box is waiting for the event loop.
  for (auto &w : workers)
    w.join();
  EXPECT_TRUE(boxes.empty()) << "no box off the user-interface thread";
  // Runs the queued work on this thread; four worker errors still give one box.
  QCoreApplication::processEvents();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].thread, std::this_thread::get_id());
  EXPECT_EQ(boxes[0].text, "The operation is not allowed for the specified object.");
}

} // namespace
