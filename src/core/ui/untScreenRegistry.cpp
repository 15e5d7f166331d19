/*
 * Keeps each action's screen in one map created on first use; registering, removing and looking up
 * all work on that map.
 */
#include "untScreenRegistry.h"

#include <map>

namespace {
std::map<QString, ScreenEntry> &registry() {
    static std::map<QString, ScreenEntry> screens;
    return screens;
}
} // namespace

void RegisterScreen(const ScreenEntry &entry) {
    registry()[entry.action] = entry;
}

void UnregisterScreen(const QString &action) {
    registry().erase(action);
}

const ScreenEntry *FindScreen(const QString &action) {
    const auto it = registry().find(action);
    // The pointer refers into the map, so unregistering the action frees that entry.
    return it == registry().end() ? nullptr : &it->second;
}
