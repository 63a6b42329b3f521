// HeldServer.cpp: the held connection's script.
#include "support/HeldServer.h"

namespace sablewick::test {

// Gives its server one script that reads a request, counts it, signals the first arrival, holds
// the connection and then writes the answer.
HeldServer::HeldServer()
    : m_server([this](FaultConnection& connection) {
          if (connection.readRequest().empty()) {
              return;
          }
          // fetch_add returns the count before adding, so one connection alone sees 0; setting the
          // promise twice would throw.
          if (m_requests.fetch_add(1) == 0) {
              m_firstRequest.set_value();
          }
          connection.hold();
          connection.write(
              "HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\nreleased");
      }) {}

}  // namespace sablewick::test
