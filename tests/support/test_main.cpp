/*
 * Runs every test under one QApplication with a scripted message service installed for the whole
 * run. A listener clears its record and script before each test. The offscreen platform is used
 * unless the environment already names one.
 */
#include "ScriptedMessages.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace {
ScriptedMessages *g_messages = nullptr;

// Gives every test a clean message record.
class ResetMessages : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { g_messages->clear(); }
};
} // namespace

ScriptedMessages &testMessages() {
    return *g_messages;
}

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScriptedMessages messages;
    g_messages = &messages;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetMessages);
    // The message service lives on main's stack for the whole run, so testMessages stays valid in
    // every test.
    return RUN_ALL_TESTS();
}
