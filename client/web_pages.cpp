/*
 * Maps menu ids to web pages through a fixed table that is searched linearly, and builds each
 * page's URL from the host names game_host supplies. Pages flagged information_server go to port
 * 8080 on the game server over HTTP. The others go to the web site over HTTPS.
 */
#include "client/web_pages.h"

#include "client/game_host.h"

namespace {

// find_web_page returns the first entry with a matching id, so ids must stay unique. Ids missing
// from the table, such as 81 or 87, open no page.
const web_page pages[] = {
    {79, false, "/?qv", "\nOpening the main Quendris web page in your browser..."},
    {80, false, "/forum", "\nOpening the Quendris Player Forums in your browser..."},
    {82, true, "/help", "\nOpening the help page search engine in your browser..."},
    {83, false, "/maps?qv", "\nOpening the Quendris Maps page in your web browser..."},
    {84, true, "/shops", "\nOpening the Quendris Stores and Shops page in your web browser..."},
    {85, true, "/spells", "\nOpening the Quendris Spells and Skills page in your web browser..."},
    {86, false, "/quests?qv", "\nOpening the Quendris Quest Guides in your web browser..."},
    {88, true, "/rules", "\nOpening the Quendris Rules in your web browser..."},
    {89, true, "/commands", "\nOpening the Quendris Command list in your web browser..."},
    {90, true, "/socials", "\nOpening the Quendris Social list in your web browser..."},
    {91, true, "/faq", "\nOpening the Quendris FAQ in your web browser..."},
    {92, true, "/changes", "\nOpening the Quendris Changelog in your web browser..."},
};

}  // namespace

const web_page* find_web_page(int menu_id) {
  for (const web_page& page : pages)
    if (page.menu_id == menu_id) return &page;
  return nullptr;
}

std::string web_site_url(const char* path) {
  return std::string("https://") + game_web_host() + path;
}

std::string web_page_url(const web_page& page) {
  if (!page.information_server) return web_site_url(page.path);
  return std::string("http://") + game_server_host() + ":8080" + page.path;
}
