// The web pages of the menus: every id's URL on the replaced hosts, and ids without a page.
#include "client/web_pages.h"

#include <gtest/gtest.h>
#include <stdlib.h>

TEST(WebPages, EveryMenuPageHasItsUrl) {
  // Both hosts are set before any lookup, so each expected URL carries them: pages on the web host
  // use https, pages on the server host use http on port 8080.
  setenv("QUENDRIS_WEB_HOST", "www.test", 1);
  setenv("QUENDRIS_SERVER_HOST", "game.test", 1);
  const struct {
    int id;
    const char* url;
  } cases[] = {
      {79, "https://www.test/?qv"},           {80, "https://www.test/forum"},
      {82, "http://game.test:8080/help"},     {83, "https://www.test/maps?qv"},
      {84, "http://game.test:8080/shops"},    {85, "http://game.test:8080/spells"},
      {86, "https://www.test/quests?qv"},     {88, "http://game.test:8080/rules"},
      {89, "http://game.test:8080/commands"}, {90, "http://game.test:8080/socials"},
      {91, "http://game.test:8080/faq"},      {92, "http://game.test:8080/changes"},
  };
  for (const auto& c : cases) {
    const web_page* page = find_web_page(c.id);
    // ASSERT ends the test on a missing page, so the dereference below never sees null; the
    // failing id is printed.
    ASSERT_NE(page, nullptr) << c.id;
    EXPECT_EQ(web_page_url(*page), c.url);
    // Every page's message starts with a newline.
    EXPECT_EQ(page->message[0], '\n');
  }
  // The gaps between listed ids (81, 87), the ids just outside the range (78, 93) and zero have no
  // page.
  for (int id : {0, 78, 81, 87, 93}) EXPECT_EQ(find_web_page(id), nullptr) << id;
  setenv("QUENDRIS_WEB_HOST", "127.0.0.1", 1);
  setenv("QUENDRIS_SERVER_HOST", "127.0.0.1", 1);
}
