/*
 * Registers the edid subcommand and the subcommands under it, each of which runs one EDID job.
 * They all parse into a single EdidArguments that the callbacks share and keep alive, and each
 * callback stores its job's exit status in status. Slot names are resolved during parsing, so an
 * unknown slot fails as a CLI11 validation error before any job runs. decode alone takes either a
 * file or --slot and checks at run time that one of them was given.
 */
#include <CLI/CLI.hpp>
#include <memory>

#include "cli/commands.h"
#include "cli/edid_jobs.h"

namespace nerova {
namespace {

constexpr char EdidFooter[] =
    "SLOT is current, sink, custom6, custom7 or custom8, or its address (0xb0, 0xa0, 0xb2,\n"
    "0xb4, 0xb6); current and sink are read only. A FILE holds the raw bytes (128, 256,\n"
    "384 or 512) or hex text: the editor's form, an edid-decode hex dump, or xrandr\n"
    "--verbose's EDID lines or one continuous string.\n"
    "\n"
    "Exit status: 0 success; 1 the accessory failed or was not found, a verify or check\n"
    "found differences, or a file could not be written; 2 a usage or input error.";

// Everything the EDID commands take from the command line.
struct EdidArguments {
  // The slot read or written by most subcommands; copy uses it as the source.
  EdidSlot slot{};
  // copy's destination slot.
  EdidSlot target{};
  // Also holds the DIR of backup and restore.
  std::string file;
  std::string output;
  // Empty when --format is not given, which leaves the choice to the read job.
  std::optional<EdidFileFormat> format;
  EdidWriteChoices write;
  // Set only by decode's --slot and kept apart from slot, so decode can tell whether a slot was
  // given at all.
  std::optional<EdidSlot> decodedSlot;
  bool json = false;
};

std::string SlotRefusal(const std::string& name, const std::string& text) {
  return name +
         " takes current, sink, custom6, custom7, custom8 or an address such as 0xb4, not '" +
         text + "'";
}

void AddSlotArgument(CLI::App& command, const std::string& name, EdidSlot& slot,
                     const std::string& help) {
  command
      .add_option_function<std::string>(
          name,
          [&slot, name](const std::string& text) {
            const std::optional<EdidSlot> found = FindEdidSlot(text);
            if (!found) throw CLI::ValidationError(SlotRefusal(name, text));
            slot = *found;
          },
          help)
      ->required();
}

void AddFileArgument(CLI::App& command, const std::string& name, std::string& file,
                     const std::string& help) {
  command.add_option(name, file, help)->required();
}

void AddFormatOption(CLI::App& command, std::optional<EdidFileFormat>& format,
                     const std::string& help) {
  command
      .add_option_function<std::string>(
          "--format",
          [&format](const std::string& name) {
            if (name != "hex" && name != "raw") {
              throw CLI::ValidationError("--format takes hex or raw");
            }
            // Only "hex" or "raw" get here, because anything else has thrown.
            format = name == "hex" ? EdidFileFormat::Hex : EdidFileFormat::Raw;
          },
          help)
      ->type_name("hex|raw");
}

}  // namespace

void AddEdidCommand(CLI::App& app, int& status) {
  auto arguments = std::make_shared<EdidArguments>();
  EdidArguments& a = *arguments;
  CLI::App* edid = app.add_subcommand("edid", "read, write, check and back up the EDIDs");
  // edid alone is refused; exactly one subcommand must follow it.
  edid->require_subcommand(1);
  edid->footer(EdidFooter);
  // Each job's callback keeps the arguments alive.
  auto run = [arguments, &status](CLI::App* command, auto job) {
    command->callback([arguments, &status, job] { status = job(*arguments); });
  };

  CLI::App* read = edid->add_subcommand("read", "read a slot onto the standard output or a file");
  AddSlotArgument(*read, "SLOT", a.slot, "the slot to read");
  read->add_option("-o,--output", a.output, "write the EDID to FILE (raw 256 bytes by default)")
      ->type_name("FILE");
  AddFormatOption(*read, a.format, "the form: hex text (standard output's default) or raw bytes");
  run(read, [](const EdidArguments& a) { return ReadEdidJob(a.slot, a.output, a.format); });

  CLI::App* write = edid->add_subcommand("write", "write a file to a slot and verify it");
  AddSlotArgument(*write, "SLOT", a.slot, "the slot to write: custom6, custom7 or custom8");
  AddFileArgument(*write, "FILE", a.file, "the EDID to write: 128 or 256 bytes");
  write->add_flag_callback(
      "--no-verify", [&a] { a.write.verify = false; }, "do not read the slot back to compare");
  CLI::Option* fix = write->add_flag("--fix-checksums", a.write.fixChecksums,
                                     "correct the checksum bytes 127 and 255 before writing");
  CLI::Option* force =
      write->add_flag("--force", a.write.force, "write wrong checksums as they are");
  // Giving both --fix-checksums and --force is a parse error.
  fix->excludes(force);
  run(write, [](const EdidArguments& a) { return WriteEdidJob(a.slot, a.file, a.write); });

  CLI::App* verify = edid->add_subcommand("verify", "compare a slot with a file");
  AddSlotArgument(*verify, "SLOT", a.slot, "the slot to read");
  AddFileArgument(*verify, "FILE", a.file, "the EDID it should hold");
  run(verify, [](const EdidArguments& a) { return VerifyEdidJob(a.slot, a.file); });

  CLI::App* copy = edid->add_subcommand("copy", "copy one slot to another and verify it");
  AddSlotArgument(*copy, "FROM", a.slot, "the slot to read");
  AddSlotArgument(*copy, "TO", a.target, "the slot to write: custom6, custom7 or custom8");
  run(copy, [](const EdidArguments& a) { return CopyEdidJob(a.slot, a.target); });

  CLI::App* backup = edid->add_subcommand(
      "backup", "save every slot in DIR as <slot>.bin, with DIR/manifest.json");
  // backup and restore reuse file to hold the folder.
  AddFileArgument(*backup, "DIR", a.file, "the folder to save in (made when missing)");
  run(backup, [](const EdidArguments& a) { return BackupEdidJob(a.file); });

  CLI::App* restore =
      edid->add_subcommand("restore", "write the custom slots of a backup, each verified");
  AddFileArgument(*restore, "DIR", a.file, "the folder of the backup");
  run(restore, [](const EdidArguments& a) { return RestoreEdidJob(a.file); });

  CLI::App* check = edid->add_subcommand("check", "report the checksum of each block of a file");
  AddFileArgument(*check, "FILE", a.file, "the EDID to check");
  run(check, [](const EdidArguments& a) { return CheckEdidJob(a.file); });

  CLI::App* fixFile = edid->add_subcommand("fix", "write a file with correct checksums");
  AddFileArgument(*fixFile, "FILE", a.file, "the EDID to correct");
  fixFile->add_option("-o,--output", a.output, "where to write it (raw bytes)")
      ->type_name("OUT")
      ->required();
  run(fixFile, [](const EdidArguments& a) { return FixEdidJob(a.file, a.output); });

  CLI::App* decode =
      edid->add_subcommand("decode", "tell what an EDID says, from a file or a slot");
  // Positional but not required, so that --slot can stand in for it.
  CLI::Option* file = decode->add_option("FILE", a.file, "the EDID to decode");
  CLI::Option* slot = decode->add_option_function<std::string>(
      "--slot",
      [&a](const std::string& text) {
        // The lookup result is stored even when it fails, and then the refusal is thrown.
        a.decodedSlot = FindEdidSlot(text);
        if (!a.decodedSlot) throw CLI::ValidationError(SlotRefusal("--slot", text));
      },
      "read the EDID from this slot instead");
  // Giving both FILE and --slot is a parse error.
  file->excludes(slot);
  decode->add_flag("--json", a.json, "print it as JSON");
  run(decode, [](const EdidArguments& a) {
    // Neither option is required, so a missing source is caught here and thrown from the callback.
    if (a.file.empty() && !a.decodedSlot) throw CLI::RequiredError("FILE or --slot");
    return DecodeEdidJob(a.file, a.decodedSlot, a.json);
  });
}

}  // namespace nerova
