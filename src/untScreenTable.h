#pragma once

// Registers the screen of every main-window action that has one; called once at start-up.
void RegisterProgramScreens();
