// The link to the game server as the connection holder sees it, whichever kind is in use
// (the packet link or the TLS text link), and what a link tells the one that holds it.
// The holder knows each kind only to make it; after that it goes through server_link, and
// the links know their holder only as a link_owner.
// Layer: client_core (no toolkit). GUI thread only, inside the main window's tick (reads,
// status, closes) or a command (connects, sends).
#pragma once

// How a link's connection is getting on.
enum class link_status {
  failed = 1,       // the connection could not be made
  authorizing = 2,  // connected, the login under way
  rejected = 3,     // the server refused the login
  confirmed = 4,    // the link is up and the game's text can flow
};

class link_owner {
public:
  virtual ~link_owner() = default;
  // Received game text: plain (telnet commands only) or with the game's ";"-escaped tags.
  virtual void receive_text(const char* bytes, int count) = 0;
  virtual void receive_tagged_text(const char* bytes, int count) = 0;
  virtual void connection_status(link_status status) = 0;
  // The link has closed (or never got going): the owner lets go of it (release) before
  // this returns, so the link does nothing after the call.
  virtual void socket_disconnect(const char* text) = 0;
};

class server_link {
public:
  // Connects to the dotted-quad address and port; the server's certificate must carry
  // host_name (null: the address). 1 started, 0 not, -1 no socket could be started: then
  // the link has reported status failed and closed, and is gone.
  virtual int start(const char* address, int port, const char* host_name) = 0;
  virtual bool is_connected() const = 0;
  // The line and "\n".
  virtual void send_line(const char* text) = 0;
  virtual void send_raw(const char* bytes, int count) = 0;
  // Closes the link; the owner hears socket_disconnect before this returns.
  virtual void close(const char* reason) = 0;
  // The owner lets go: the link reports nothing more and ends, closing first while it is
  // still open. The link may be deleted at once or later by the library; either way the
  // owner never touches it again.
  virtual void release(const char* reason) = 0;
  // Whether the server expects the client's identification line once the link is
  // confirmed (the packet link's login asks for it; the text link carries none).
  virtual bool wants_identification() const = 0;

protected:
  // Links end through release.
  ~server_link() = default;
};
