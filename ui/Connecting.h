#pragma once

#include <QString>
#include <memory>
#include <string>

#include "db/Database.h"

class QWidget;

namespace vorlanex {

// Opens a connection on a thread of its own while the window stays live: a server that accepts
// and never answers leaves menus, repaints and the other controls working. After a moment a
// dialog tells what is being connected, and Stop Waiting gives up: the attempt then ends on its
// own, its connection with it, and nothing of it reaches the window. Returns the open
// connection, or nothing when the user stopped waiting; throws what opening threw.
std::unique_ptr<db::IConnection> OpenWhileLive(QWidget* parent, const std::string& connectionString,
                                               const QString& what);

}  // namespace vorlanex
