#include <gtest/gtest.h>

#include <thread>

#include "app/configuration/config.h"
#include "app/configuration/ini_reader.h"
#include "app/configuration/ini_writer.h"
#include "app/configuration/shared_config.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

TEST(IniWriter, WritesDefaultFirstThenSectionsWithTabbedContinuations) {
  Config cfg;
  cfg.add_section("agent");
  cfg.set("agent", "Master_Key", "k");
  cfg.set("agent", "empty", "");
  cfg.set("agent", "note", "line one\n\nline three\r\nline four");
  cfg.add_section("DEFAULT");
  cfg.set("DEFAULT", "shared", "d");
  cfg.add_section("Other");
  for (std::string_view eol : {"\n", "\r\n"}) {
    std::string expected =
        "[DEFAULT]|shared = d||[agent]|master_key = k|empty = |"
        "note = line one|\t|\tline three|\tline four||[Other]||";
    std::string with_eol;
    for (char c : expected) with_eol += c == '|' ? std::string(eol) : std::string(1, c);
    EXPECT_EQ(write_ini(cfg, eol), with_eol);
  }
}

TEST(IniWriter, SkipsAnEmptyDefaultSection) {
  Config cfg;
  cfg.add_section("DEFAULT");
  cfg.add_section("agent");
  EXPECT_EQ(write_ini(cfg, "\n"), "[agent]\n\n");
}

TEST(IniWriter, ValueStartingWithACommentCharacterReadsBackWhole) {
  // Found by fuzzing: "secret:#x" holds the value "#x", which "secret = #x" turned into a comment.
  for (std::string_view text :
       {"[agent]\nmaster_secret:#x\n", "[agent]\nmaster_secret=;x\n  y\n", "[a]\nk =#\n"}) {
    SCOPED_TRACE(text);
    const Config cfg = parse_ini(text);
    const Config again = parse_ini(write_ini(cfg, "\n"));
    ASSERT_EQ(again.sections().size(), 1u);
    EXPECT_EQ(again.sections()[0].options, cfg.sections()[0].options);
  }
}

class ConfigSave : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_ / "config.ini"; }
  test::TempDir dir_;
};

TEST_F(ConfigSave, FirstSaveWritesEveryDefaultAndDropsComments) {
  test::write_file(file(),
                   "# pasted from the portal\n[agent]\nMaster_Key: k1\nmaster_secret = s1\n"
                   "custom = keep me\n[extra]\nx = 1\n");
  save_cfg(load_cfg(file()), file());
  EXPECT_EQ(test::read_file(file()),
            test::with_platform_eol(
                "[agent]\nmaster_key = k1\nmaster_secret = s1\nuser_id = \napi_key = \n"
                "secret_key = \nserver_url = http://127.0.0.1/orvane/api/ingest.php\n"
                "tally_host = http://127.0.0.1:9000\ninterval_min = 5\ncompress = true\n"
                "encrypt = true\nlast_voucher_alterid = \nvoucher_batch_size = 500\n"
                "custom = keep me\n\n[extra]\nx = 1\n\n"));
}

TEST_F(ConfigSave, ValuesAndUnicodeKeysReadBackAsSaved) {
  Config cfg = load_cfg(file());
  const std::string key =
      "last_voucher_alterid__\xE0\xA4\x95\xE0\xA4\x82\xE0\xA4\xAA\xE0\xA4\xA8\xE0\xA5\x80 "
      "\xD0\x9E\xD0\x9E\xD0\x9E";
  cfg.set("agent", key, "42");
  cfg.set("agent", "master_key", "multi\n\nline");
  save_cfg(cfg, file());
  const Config again = load_cfg(file());
  EXPECT_EQ(again.get("agent", key), "42");
  EXPECT_EQ(again.get("agent", "master_key"), "multi\n\nline");
  EXPECT_EQ(again.sections()[0].options.back().first,
            "last_voucher_alterid__\xE0\xA4\x95\xE0\xA4\x82\xE0\xA4\xAA\xE0\xA4\xA8\xE0\xA5\x80 "
            "\xD0\xBE\xD0\xBE\xD0\xBE");
}

// The rename is the last step: when it fails the written copy is dropped and the error reaches
// the caller.
TEST_F(ConfigSave, FailedReplaceReportsAndCleansUp) {
  std::filesystem::create_directories(file() / "occupied");
  try {
    save_cfg(load_cfg(dir_ / "absent.ini"), file());
    ADD_FAILURE() << "save over a folder succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("(replacing the old file)"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(test::files_besides_locks(dir_.path()), 1u);
}

TEST_F(ConfigSave, LeftoverFromAnInterruptedSaveDoesNotDisturbLoadOrSave) {
  test::write_file(file(), "[agent]\nmaster_key = old\n");
  test::write_file(dir_ / "config.ini.tmp-Ab12Cd", "[agent]\nmaster_k");
  EXPECT_EQ(load_cfg(file()).get("agent", "master_key"), "old");
  Config cfg = load_cfg(file());
  cfg.set("agent", "master_key", "new");
  save_cfg(cfg, file());
  EXPECT_EQ(load_cfg(file()).get("agent", "master_key"), "new");
}

TEST_F(ConfigSave, SharedConfigKeepsEveryChangeOfConcurrentWriters) {
  SharedConfig shared(load_cfg(file()), file());
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        shared.with([&](Config& cfg) {
          cfg.set("agent", "key_" + std::to_string(t) + "_" + std::to_string(i), "v");
        });
        if (i % 10 == 0) shared.save();
      }
    });
  }
  for (auto& w : writers) w.join();
  shared.save();
  const Config loaded = load_cfg(file());
  EXPECT_EQ(loaded.sections()[0].options.size(), 12u + 100u);
  EXPECT_EQ(shared.agent_value("key_3_24"), "v");
  EXPECT_EQ(shared.agent_value("absent", "fb"), "fb");
}

// config.ini is shared by the desktop and a scheduled run: each writes back only what it changed.
TEST_F(ConfigSave, TwoProcessesObjectsKeepEachOthersChanges) {
  test::write_file(file(), "[agent]\nmaster_key = mk\nold = gone soon\n");
  SharedConfig desktop(load_cfg(file()), file());
  SharedConfig scheduled(load_cfg(file()), file());
  scheduled.with([](Config& c) {
    c.set("agent", "voucher_resend_from__acme", "0");
    c.remove("agent", "old");
  });
  scheduled.save();
  desktop.with([](Config& c) { c.set("agent", "interval_min", "15"); });
  desktop.save();

  const Config saved = load_cfg(file());
  EXPECT_EQ(saved.get("agent", "voucher_resend_from__acme"), "0");
  EXPECT_EQ(saved.get("agent", "interval_min"), "15");
  EXPECT_FALSE(saved.has_option("agent", "old"));
  EXPECT_EQ(saved.get("agent", "master_key"), "mk");
  // The desktop object now holds what the file holds.
  EXPECT_EQ(desktop.agent_value("voucher_resend_from__acme"), "0");
  EXPECT_EQ(desktop.agent_value("old", "(none)"), "(none)");
}

TEST_F(ConfigSave, UpdateDecidesOnTheFilesCurrentValues) {
  test::write_file(file(), "[agent]\nlast_voucher_alterid__acme = 100\n");
  SharedConfig desktop(load_cfg(file()), file());
  SharedConfig scheduled(load_cfg(file()), file());
  scheduled.update([](Config& c) { c.set("agent", "last_voucher_alterid__acme", "250"); });
  const std::string seen =
      desktop.update([](const Config& c) { return c.get("agent", "last_voucher_alterid__acme"); });
  EXPECT_EQ(seen, "250");
}

TEST_F(ConfigSave, AnUnreadableFileIsNotOverwrittenBySave) {
  SharedConfig shared(load_cfg(file()), file());
  shared.with([](Config& c) { c.set("agent", "master_key", "new"); });
  test::write_file(file(), "[agent]\nbroken line\n");
  EXPECT_THROW(shared.save(), ConfigError);
  EXPECT_EQ(test::read_file(file()), "[agent]\nbroken line\n");
}

TEST_F(ConfigSave, AMissingFileGetsTheWholeObject) {
  test::write_file(file(), "[agent]\nmaster_key = mk\n");
  SharedConfig shared(load_cfg(file()), file());
  std::filesystem::remove(file());
  shared.with([](Config& c) { c.set("agent", "interval_min", "10"); });
  shared.save();
  EXPECT_EQ(load_cfg(file()).get("agent", "master_key"), "mk");
  EXPECT_EQ(load_cfg(file()).get("agent", "interval_min"), "10");
}

// Each writer stands for a process of its own (own object, own lock file handle): no change of
// one may be lost to a save of another.
TEST_F(ConfigSave, SeparateWritersLoseNoChange) {
  test::write_file(file(), "[agent]\n");
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      SharedConfig own(load_cfg(file()), file());
      for (int i = 0; i < 25; ++i) {
        own.with([&](Config& c) {
          c.set("agent", "key_" + std::to_string(t) + "_" + std::to_string(i), "v");
        });
        own.save();
      }
    });
  }
  for (auto& w : writers) w.join();
  const Config saved = load_cfg(file());
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 25; ++i)
      EXPECT_EQ(saved.get("agent", "key_" + std::to_string(t) + "_" + std::to_string(i), ""), "v");
}

TEST_F(ConfigSave, StaleTemporaryFilesOfKilledSavesAreRemoved) {
  test::write_file(file(), "[agent]\nmaster_key = mk\n");
  test::write_file(dir_ / "config.ini.tmp-Ab12Cd", "[agent]\nsecret_key = s");
  test::write_file(dir_ / "config.ini.tmp-1234-5", "");
  test::write_file(dir_ / "notes.txt", "kept");
  remove_stale_save_files(file());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "config.ini.tmp-Ab12Cd"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "config.ini.tmp-1234-5"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "notes.txt"));
  EXPECT_EQ(load_cfg(file()).get("agent", "master_key"), "mk");
}

}  // namespace
}  // namespace orvane
