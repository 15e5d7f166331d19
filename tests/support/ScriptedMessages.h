#pragma once

#include "untMessages.h"

#include <QList>
#include <QString>

// Stands in for the message boxes in tests: records every message and answers from a script of
// buttons (the default button once the script is used up), so no test waits on a dialog.
class ScriptedMessages final : public MessageService {
public:
    ScriptedMessages();
    ~ScriptedMessages() override;

    int show(const MessageRequest &request) override;

    // Answers for the next messages, in order.
    void script(std::initializer_list<int> buttons) { m_answers.append(QList<int>(buttons)); }

    const QList<MessageRequest> &shown() const { return m_shown; }
    QString lastText() const { return m_shown.isEmpty() ? QString() : m_shown.last().text; }
    QString lastCaption() const { return m_shown.isEmpty() ? QString() : m_shown.last().caption; }
    void clear() {
        m_shown.clear();
        m_answers.clear();
    }

private:
    MessageService *m_previous;
    QList<MessageRequest> m_shown;
    QList<int> m_answers;
};

// The service the test main installs for every test; tests read or script it.
ScriptedMessages &testMessages();
