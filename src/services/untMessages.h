#pragma once

#include <QString>

// Message, question, warning and information boxes. Everything goes through one service so that
// the program shows real dialogs while tests install a scripted responder.
enum class MsgIcon { None, Information, Warning, Question, Error };

enum MsgButton : int {
    mbNone = 0,
    mbOK = 0x1,
    mbCancel = 0x2,
    mbYes = 0x4,
    mbNo = 0x8,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40,
};

struct MessageRequest {
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::None;
    int buttons = mbOK; // a combination of MsgButton
    int defaultButton = mbOK;
};

class MessageService {
public:
    virtual ~MessageService() = default;
    // Shows the message and returns the pressed button.
    virtual int show(const MessageRequest &request) = 0;
};

// The service in use. Without one installed, messages go to standard error and the default
// button is returned, so command-line runs never block.
MessageService &messageService();
// Installs a service (not owned); nullptr restores the console fallback.
void setMessageService(MessageService *service);

int MessageBox(const QString &text, const QString &caption, MsgIcon icon, int buttons, int defaultButton);
int QuestionBox(const QString &text); // "询问", Yes/No, No is the default
void WarningBox(const QString &text); // "警告"
void InfoBox(const QString &text);    // "提示"
