// Check boxes and radio buttons with BS_LEFTTEXT: the label on the left, aligned left as every
// other label, and the box on the right edge (not a right-to-left layout, which would align the
// label to the right).
#include "WinPaintInternal.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <type_traits>

namespace mdlt::win::detail {

namespace {

template <class Base> class cLeftTextButton : public Base {
public:
  using Base::Base;

protected:
  static constexpr bool kRadio = std::is_same_v<Base, QRadioButton>;

  void paintEvent(QPaintEvent *) override
  {
    QStylePainter p(this);
    QStyleOptionButton option;
    this->initStyleOption(&option);
    QRect box = this->style()->subElementRect(kRadio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator,
                                              &option, this);
    box.moveRight(this->rect().right());
    const int gap = this->style()->pixelMetric(kRadio ? QStyle::PM_RadioButtonLabelSpacing
                                                      : QStyle::PM_CheckBoxLabelSpacing,
                                               &option, this);
    QStyleOptionButton boxOption = option;
    boxOption.rect = box;
    p.drawPrimitive(kRadio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, boxOption);
    QStyleOptionButton label = option;
    label.rect = QRect(this->rect().left(), this->rect().top(), std::max(box.left() - gap, 0), this->rect().height());
    p.drawControl(kRadio ? QStyle::CE_RadioButtonLabel : QStyle::CE_CheckBoxLabel, label);
    if (this->hasFocus()) {
      QStyleOptionFocusRect focus;
      focus.initFrom(this);
      focus.rect = label.rect;
      p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
  }
  // The whole control answers a click, the label as well as the box.
  bool hitButton(const QPoint &pos) const override { return this->rect().contains(pos); }
};

} // namespace

QCheckBox *MakeLeftTextCheckBox(const QString &text, QWidget *parent)
{
  return new cLeftTextButton<QCheckBox>(text, parent);
}

QRadioButton *MakeLeftTextRadioButton(const QString &text, QWidget *parent)
{
  return new cLeftTextButton<QRadioButton>(text, parent);
}

} // namespace mdlt::win::detail
