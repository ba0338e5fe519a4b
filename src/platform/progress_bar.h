// The progress bar control of a dialog ("msctls_progress32" on Windows; a bar in the dialog's
// terminal line on the host port), as the extraction sees every progress bar.
#pragma once

#include "platform/progress.h"
#include "platform/ui.h"

namespace platform {

class TProgressBar : public ProgressControl {
public:
    // Bound to the control with this id in parent's template; the control itself comes and goes
    // with the dialog window, so the object may exist before and after it.
    TProgressBar(TDialog& parent, int controlId);
    ~TProgressBar() override;
    TProgressBar(const TProgressBar&) = delete;
    TProgressBar& operator=(const TProgressBar&) = delete;

    void SetRange(int low, int high) override;
    void SetPosition(int position) override;
    void Repaint() override;

    int ControlId() const { return controlId; }
    int Low() const { return low_; }
    int High() const { return high_; }
    int Position() const { return position_; }

private:
    TDialog& parent;
    int controlId;
    // A new progress bar spans 0 to 100 and stands at 0.
    int low_ = 0;
    int high_ = 100;
    int position_ = 0;
};

}  // namespace platform
