#pragma once

#include "untMessages.h"

// Shared routines that show or fill widgets.

// Message boxes of the running program, shown with QMessageBox.
class WidgetMessages final : public MessageService {
public:
    int show(const MessageRequest &request) override;
};
