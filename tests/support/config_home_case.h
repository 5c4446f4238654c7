// A window test case with a HOME of its own: the client's configuration folder in it,
// entered as the client does at start, the test CA trusted, and the main window and the
// local game server that the case makes, which go when it ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "client/config.h"
#include "client/config_files.h"
#include "client/main_window.h"
#include "foundation/config_dir.h"
#include "tests/support/game_server_process.h"
#include "tests/support/main_window_view.h"
#include "tests/support/test_support.h"

namespace gui_test {

class config_home_case : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(trust_test_server(certs));
    setenv("HOME", home.path().c_str(), 1);
    ASSERT_TRUE(vesk_client_set_up_config_directory("Quendris"));
    ASSERT_TRUE(vesk_client_cd_to_config_directory());
  }
  void TearDown() override {
    if (window) window->Destroy();
  }

  std::string folder() const { return home.file(".Quendris"); }
  // The configuration read from the folder, as a start of the client reads it.
  static void load_configuration() {
    OConfig::reset();
    reset_system_values();
    load_system_config();
  }
  // A fresh local game server over the packet link with the further arguments, and the
  // window's connection moved from its start-up attempt to it.
  void connect_to_server(const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> all = {"--packet"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    server = std::make_unique<test_support::game_server_process>(
        certs.file("server.pem"), certs.file("server.key"), all);
    EXPECT_GT(server->port, 0);
    window->session.connection->close_connection("Connection to server closed.\n");
    window->commands.process_command(("connect " + std::to_string(server->port)).c_str(), 0);
  }

  test_support::temp_dir certs;
  test_support::temp_dir home;
  std::unique_ptr<test_support::game_server_process> server;
  vesk_mw* window = nullptr;
};

}  // namespace gui_test
