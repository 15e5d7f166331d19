#include "untGlobalUI.h"

#include <QMessageBox>

#include <utility>

namespace {

QMessageBox::Icon boxIcon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

const std::pair<int, QMessageBox::StandardButton> kButtons[] = {
    {mbOK, QMessageBox::Ok},        {mbCancel, QMessageBox::Cancel}, {mbYes, QMessageBox::Yes},
    {mbNo, QMessageBox::No},        {mbAbort, QMessageBox::Abort},   {mbRetry, QMessageBox::Retry},
    {mbIgnore, QMessageBox::Ignore}};

} // namespace

int WidgetMessages::show(const MessageRequest &r) {
    QMessageBox box;
    box.setWindowTitle(r.caption);
    box.setText(r.text);
    box.setIcon(boxIcon(r.icon));
    for (const auto &[ours, theirs] : kButtons) {
        if (r.buttons & ours)
            box.addButton(theirs);
        if (r.defaultButton == ours)
            box.setDefaultButton(theirs);
    }
    const int pressed = box.exec();
    for (const auto &[ours, theirs] : kButtons)
        if (pressed == theirs)
            return ours;
    return mbCancel;
}
