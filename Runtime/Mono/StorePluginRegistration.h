#pragma once

// The store plug-ins' side of the runtime's start-up: their entry points are
// checked to be resolvable by name (the bindings import them from
// "__Internal"), their answers go to the script message queue, their screens
// pause the player, and their local services read the service settings.
//
// Main thread, once, when the managed runtime starts (player and test hosts).
void RegisterStorePlugins();
