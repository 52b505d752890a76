/*
 * Checks how a company's local watermark is weighed against the portal's, from the bare rule up to
 * the saved file. The fixture puts marks into a SharedConfig over a temporary file, runs the
 * seeding on it while collecting its log lines, and reads the marks back; where saving matters,
 * the file itself is loaded or looked for. Further tests bind the stored state to a company_id and
 * then read it under the same id, a foreign id or a new name, which decides whether it is used,
 * withheld or moved.
 */
#include "sync/watermark_seeding.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/configuration/shared_config.h"
#include "support/temp_dir.h"
#include "sync/watermark_key.h"
#include "sync/watermarks.h"

namespace orvane {
namespace {

// A portal record; company_ids are the portal's own and never shared, so each name has one.
AssignedCompany company(std::string name, nlohmann::json alterid) {
  AssignedCompany c;
  // Built before the move below, after which the content of name can no longer be relied on.
  c.company_id = "id-" + name;
  c.has_company_id = true;
  c.name = std::move(name);
  c.last_voucher_alterid = std::move(alterid);
  return c;
}

class Seeding : public ::testing::Test {
 protected:
  void store(const std::string& name, const std::string& value) {
    cfg.with([&](Config& c) {
      // A test may store several companies, so the section can be there already from an earlier
      // call.
      if (!c.has_section("agent")) c.add_section("agent");
      c.set("agent", watermark_key(name), value);
    });
  }
  AlterId stored(const std::string& name) const {
    return cfg.with([&](const Config& c) {
      return read_stored_watermark(c, watermark_key(name), WatermarkReading::lenient);
    });
  }
  void seed(const std::vector<AssignedCompany>& assigned) {
    sync_watermarks_from_server(assigned, cfg, [this](std::string_view m, std::string_view tag) {
      // The views do not keep their text alive, so tag and message are copied into one owned
      // string, as in "info|message".
      lines.push_back(std::string(tag) + "|" + std::string(m));
    });
  }

  // The order of these members matters: file is made from dir, and cfg from file. Destruction runs
  // the other way, so the folder goes last, after the config that refers to it.
  test::TempDir dir;
  std::filesystem::path file = dir / "config.ini";
  SharedConfig cfg{load_cfg(file), file};
  std::vector<std::string> lines;
};

TEST_F(Seeding, RaisesMissingWatermarkAndSavesOnce) {
  store("Beta", "100");
  // Covers both JSON forms and both starting points: a number for a company with no mark, a string
  // for one that has 100. Only the second line names a former local value.
  seed({company("Acme", 870), company("Beta", "950")});
  EXPECT_EQ(stored("Acme"), AlterId(870));
  EXPECT_EQ(stored("Beta"), AlterId(950));
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "info|\"Acme\": resuming from portal AlterID watermark 870",
                "info|\"Beta\": resuming from portal AlterID watermark 950 (local was 100)"}));
  // A fresh load shows that the marks reached the disk, which stored() cannot tell because it
  // reads cfg.
  const Config saved = load_cfg(file);
  EXPECT_EQ(saved.get("agent", watermark_key("Acme")), "870");
  EXPECT_EQ(saved.get("agent", watermark_key("Beta")), "950");
}

TEST_F(Seeding, NeverLowersAndWritesNothingWhenNothingChanged) {
  store("Acme", "950");
  store("Beta", "letters");  // reads as 0, and the portal's 0 is not above it
  // Three ways of not being above the local mark: 870 is below 950, null reads as zero against an
  // unreadable mark, and "abc" reads as zero against none.
  seed({company("Acme", 870), company("Beta", nullptr), company("Gamma", "abc")});
  EXPECT_EQ(stored("Acme"), AlterId(950));
  EXPECT_TRUE(lines.empty());
  // store() changes the Config without writing the file, so the file would exist only if the
  // seeding had saved.
  EXPECT_FALSE(std::filesystem::exists(file));
}

// After an incomplete upload the portal's highest ALTERID may lie beyond vouchers it never got.
TEST_F(Seeding, CompanyWithAResendHoldIsNotSeeded) {
  cfg.with([](Config& c) { set_resend_hold(c, "Acme", AlterId(100)); });
  seed({company("Acme", 870)});
  EXPECT_TRUE(stored("Acme").is_zero());
  EXPECT_TRUE(lines.empty());
  // The same portal value is taken once the hold is gone, which shows that the hold alone stopped
  // it before.
  cfg.with([](Config& c) { clear_resend_hold(c, "Acme"); });
  seed({company("Acme", 870)});
  EXPECT_EQ(stored("Acme"), AlterId(870));
}

// The one seeding rule of both run modes: (stored, hold, replaced mark, portal) -> start.
TEST(SeedingRule, StartsFromTheHoldElseFromEvidenceOfThePortal) {
  struct Case {
    const char* what;
    unsigned long long stored;
    std::optional<unsigned long long> hold, replaced;
    unsigned long long portal;
    unsigned long long start;
    bool seeded;
  };
  // With a hold, the start is the larger of hold and watermark, whatever the portal says: 480 over
  // 100 gives 480, 500 over 480 stays 500. Without one, the portal's value must exceed both the
  // watermark and the replaced mark: 780 against a replaced 780 is refused, 900 is taken.
  const Case cases[] = {
      {"nothing anywhere", 0, {}, {}, 0, 0, false},
      {"portal ahead", 100, {}, {}, 870, 870, true},
      {"portal behind", 950, {}, {}, 870, 950, false},
      {"portal equal", 870, {}, {}, 870, 870, false},
      {"a hold stops seeding", 0, 0, {}, 870, 0, false},
      {"a hold above the watermark", 100, 480, {}, 870, 480, false},
      {"a hold below the watermark", 500, 480, {}, 870, 500, false},
      {"the portal's value from before a replacement", 0, {}, 780, 780, 0, false},
      {"below the replacement's", 10, {}, 780, 500, 10, false},
      {"the portal ahead of the replacement", 10, {}, 780, 900, 900, true},
  };
  for (const Case& c : cases) {
    StoredVoucherState stored;
    stored.watermark = AlterId(c.stored);
    // Presence of the optional is tested, not its value, so a hold of 0 is passed on as a real
    // hold and stays distinct from having none.
    if (c.hold) stored.hold = AlterId(*c.hold);
    if (c.replaced) stored.replaced_portal = AlterId(*c.replaced);
    const VoucherStart start = voucher_start(stored, AlterId(c.portal));
    EXPECT_EQ(start.value, AlterId(c.start)) << c.what;
    EXPECT_EQ(start.seeded, c.seeded) << c.what;
  }
  // No watermark, hold or replaced mark stands against 870 here; earned_for alone keeps the start
  // at zero.
  StoredVoucherState earned_for_another;
  earned_for_another.earned_for = "9";
  const VoucherStart afresh = voucher_start(earned_for_another, AlterId(870));
  EXPECT_TRUE(afresh.value.is_zero()) << "a state of another company_id: the whole history";
  EXPECT_FALSE(afresh.seeded);
}

// A company deleted on the portal and added again under its name is another company: what was
// stored for the old one is none of its own.
TEST_F(Seeding, AWatermarkBelongsToThePortalCompanyItWasEarnedFor) {
  cfg.with([](Config& c) {
    bind_voucher_state(c, "Acme", "1");
    store_company_watermark(c, "Acme", AlterId(610));
    set_resend_hold(c, "Acme", AlterId(480));
    note_history_replaced(c, "Acme", AlterId(700));
  });
  const auto state_for = [this](const char* company_id) {
    return cfg.with([&](const Config& c) {
      return read_voucher_state(c, "Acme", company_id, WatermarkReading::strict);
    });
  };
  const StoredVoucherState own = state_for("1");
  EXPECT_EQ(own.watermark, AlterId(610));
  EXPECT_EQ(own.hold, AlterId(480));
  EXPECT_EQ(own.replaced_portal, AlterId(700));
  EXPECT_FALSE(own.earned_for);

  // Reading under a foreign id withholds all three marks and reports their owner in earned_for.
  // The Config is const here, so the marks themselves stay stored.
  const StoredVoucherState other = state_for("2");
  EXPECT_EQ(other.earned_for, "1");
  EXPECT_TRUE(other.watermark.is_zero());
  EXPECT_FALSE(other.hold);
  EXPECT_FALSE(other.replaced_portal);

  // Binding to the new id discards the old marks instead of withholding them: the next read under
  // that id names no other owner and still finds nothing.
  cfg.with([](Config& c) { bind_voucher_state(c, "Acme", "2"); });
  const StoredVoucherState rebound = state_for("2");
  EXPECT_FALSE(rebound.earned_for);
  EXPECT_TRUE(rebound.watermark.is_zero());
  EXPECT_FALSE(rebound.hold);
  EXPECT_FALSE(rebound.replaced_portal);
}

// A state earned for another company_id gives way to the whole history, which the company sync
// sends; seeding from the portal would pass the vouchers the portal company never got.
TEST_F(Seeding, ACompanyStoredForAnotherCompanyIdIsNotSeeded) {
  cfg.with([](Config& c) {
    bind_voucher_state(c, "Acme", "9");
    store_company_watermark(c, "Acme", AlterId(610));
  });
  // company() gives the id "id-Acme", which is not the bound "9". Read for that id the stored 610
  // counts as zero, so 15 would be above it; the foreign owner is what prevents the seeding.
  seed({company("Acme", 15)});
  EXPECT_TRUE(lines.empty());
  // stored() looks up by name without an id, so it still sees the 610 that belongs to the other
  // company.
  EXPECT_EQ(stored("Acme"), AlterId(610));
  EXPECT_EQ(
      load_cfg(file).get("agent", company_state_key(WATERMARK_COMPANY_KEY_BASE, "Acme"), "(none)"),
      "(none)")
      << "nothing saved";
}

// A company renamed (in Tally and on the portal) keeps its company_id: the state recorded for it
// under the old name is found, hold included, and moves to the new name.
TEST_F(Seeding, AStateRecordedUnderAnotherNameForTheCompanyIdIsFound) {
  cfg.with([](Config& c) {
    bind_voucher_state(c, "Acme Traders", "11");
    store_company_watermark(c, "Acme Traders", AlterId(400));
    set_resend_hold(c, "Acme Traders", AlterId(480));
    bind_voucher_state(c, "Beta", "12");
    store_company_watermark(c, "Beta", AlterId(77));
  });
  const auto state_of = [this](const char* name, const char* company_id) {
    return cfg.with([&](const Config& c) {
      return read_voucher_state(c, name, company_id, WatermarkReading::strict);
    });
  };
  // Nothing is bound under the new name, so the state is found through id 11. moved_from then
  // carries the old name as it appears in the keys, lower-cased after two underscores.
  const StoredVoucherState renamed = state_of("Acme Traders Pvt Ltd", "11");
  EXPECT_EQ(renamed.watermark, AlterId(400));
  EXPECT_EQ(renamed.hold, AlterId(480));
  EXPECT_EQ(renamed.moved_from, "__acme traders");
  // The hold found under the old name still decides the start: 480 is above the watermark 400, and
  // the portal's 900 is ignored.
  EXPECT_EQ(voucher_start(renamed, AlterId(900)).value, AlterId(480));
  EXPECT_FALSE(state_of("Gamma", "13").moved_from) << "no other name holds company_id 13";

  // Reading only reports where the state lies; this call moves it, given the result of that read.
  // Afterwards the new name is bound itself and moved_from is empty.
  cfg.with([&](Config& c) { move_voucher_state(c, "Acme Traders Pvt Ltd", "11", renamed); });
  const StoredVoucherState moved = state_of("Acme Traders Pvt Ltd", "11");
  EXPECT_FALSE(moved.moved_from);
  EXPECT_TRUE(moved.bound);
  EXPECT_EQ(moved.hold, AlterId(480));
  EXPECT_FALSE(cfg.with([](const Config& c) { return read_resend_hold(c, "Acme Traders"); }))
      << "the old name keeps no hold";
  EXPECT_EQ(state_of("Beta", "12").watermark, AlterId(77));
}

TEST_F(Seeding, FailedSaveReachesTheCaller) {
  std::filesystem::create_directory(dir / "blocked");
  // The folder "missing" is never created, so loading finds no file, which is allowed, while
  // saving has nowhere to write.
  const auto unwritable = dir / "blocked" / "missing" / "config.ini";
  SharedConfig blocked(load_cfg(unwritable), unwritable);
  EXPECT_ANY_THROW(sync_watermarks_from_server({company("Acme", 5)}, blocked, {}));
}

}  // namespace
}  // namespace orvane
