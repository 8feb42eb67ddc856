#pragma once
#include <memory>

#include "shell/MessageHandlerUnit.h"
#include "shell/TcpListenerUnit.h"

// The handler of the given interface kind for one request; nullptr for a
// kind this build has no handler for.
std::unique_ptr<TMessageHandler> CreateMessageHandler(int kind, TMessagePane* pane);

// Serves one request of a connection: reads it up to its 0x00, decodes it
// from UTF-8 (malformed UTF-8 gives the empty text), hands it to a fresh
// handler of the current kind, and closes the connection unless this is the
// door-lock kind and KeepConnection is set. Errors go on to the listener,
// which closes the connection; nothing is logged here.
void TCPServerExecute(TTcpConnection& connection, TMessagePane* pane);
