// The studio's wait for the lit render: a modal "Rendering..." title bar whose title the worker
// rewrites; the worker's end notice closes it with 1, Enter, Esc or the close box with 2.
#pragma once

#include "LitRender.h"

#include <memory>

class cLitRenderWaitDialog : public cLitRenderWait {
public:
  cLitRenderWaitDialog();
  ~cLitRenderWaitDialog() override;
  bool Run(const std::atomic<bool> &ended) override;
  void SetTitle(const std::string &title) override;
  void EndNotice() override;

  struct cState;

private:
  std::shared_ptr<cState> state;
};
