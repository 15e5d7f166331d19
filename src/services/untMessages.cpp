/*
 * Sends every box through one replaceable service. MessageBox packs its arguments into a
 * MessageRequest and passes it to the installed service, or to a console fallback that prints the
 * caption and text to standard error and returns the default button. The three convenience boxes
 * each fix a caption, an icon, the buttons and the default.
 */
#include "untMessages.h"

#include <cstdio>

namespace {

class ConsoleMessages final : public MessageService {
public:
    int show(const MessageRequest &r) override {
        std::fprintf(stderr, "[%s] %s\n", r.caption.toUtf8().constData(), r.text.toUtf8().constData());
        return r.defaultButton;
    }
};

ConsoleMessages g_console;
// Not owned: setMessageService stores the pointer as given, so the installed object must outlive
// every box shown through it.
MessageService *g_service = nullptr;

} // namespace

MessageService &messageService() {
    return g_service ? *g_service : g_console;
}
void setMessageService(MessageService *service) {
    g_service = service;
}

int MessageBox(const QString &text, const QString &caption, MsgIcon icon, int buttons, int defaultButton) {
    return messageService().show({text, caption, icon, buttons, defaultButton});
}

int QuestionBox(const QString &text) {
    return MessageBox(text, QStringLiteral("询问"), MsgIcon::Question, mbYes | mbNo, mbNo);
}

void WarningBox(const QString &text) {
    MessageBox(text, QStringLiteral("警告"), MsgIcon::Warning, mbOK, mbOK);
}

void InfoBox(const QString &text) {
    MessageBox(text, QStringLiteral("提示"), MsgIcon::Information, mbOK, mbOK);
}
