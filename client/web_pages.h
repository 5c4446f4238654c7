// The game's web pages that the Online Info and Maps menus open in the browser: each on
// the game's web site or on its information server (the game server's host, port 8080),
// with the message the main pane shows once the browser started.
// Layer: client_core (no toolkit).
#pragma once

#include <string>

struct web_page {
  int menu_id;
  bool information_server;  // else the web site
  const char* path;         // with its query, if any
  const char* message;      // shown after a "\n" once the browser started
};

// The page of a menu item; null for ids that open no page.
const web_page* find_web_page(int menu_id);
// The site is reached over HTTPS; the information server speaks plain HTTP only.
std::string web_page_url(const web_page& page);
// A page on the game's web site.
std::string web_site_url(const char* path);
