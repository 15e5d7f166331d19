/*
 * Each shown message is recorded, then answered by the next scripted button, or by the request's
 * default once the script is used up.
 */
#include "ScriptedMessages.h"

ScriptedMessages::ScriptedMessages() : m_previous(&messageService()) {
    setMessageService(this);
}

ScriptedMessages::~ScriptedMessages() {
    // Uninstalls only if no other service has replaced this one in the meantime.
    if (&messageService() == this)
        setMessageService(nullptr);
}

int ScriptedMessages::show(const MessageRequest &request) {
    m_shown.append(request);
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    return request.defaultButton;
}
