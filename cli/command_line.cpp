/*
 * Turns orvens-decode's arguments into a CommandLine and builds its help and version texts.
 * ParseCommandLine walks argv once, sorting each argument into a file, a flag or an option with a
 * value, and keeps only the first usage error. After the loop it checks which options may go
 * together, and only then lets --help or --version decide the action. The archive and sound
 * options, and their help paragraphs, exist only in builds with ORVENS_WITH_ARCHIVE or
 * ORVENS_AUDIO. A build without them reports those options as unknown and leaves their fields
 * empty.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <optional>
#include <string_view>

#if ORVENS_WITH_ARCHIVE
#include "archive/reception.h"
#endif
#ifdef ORVENS_AUDIO
#include "audio/start_time.h"
#endif

namespace orvens::cli {

namespace {

// Only the exact lowercase names are accepted: "CSV" or "json" give nullopt, which the caller
// turns into a usage error.
std::optional<OutputFormat> FormatNamed(std::string_view name)
{
    if (name == "csv")
        return OutputFormat::Csv;
    if (name == "jsonl")
        return OutputFormat::Jsonl;
    return std::nullopt;
}

// A layout by its table's letter, in either case.
std::optional<FrameLayout> LayoutNamed(std::string_view name)
{
    // Anything but a single character is refused. A lowercase ASCII letter is raised to uppercase
    // before the tables are searched, so "b" and "B" find the same table.
    if (name.size() != 1)
        return std::nullopt;
    const char letter =
        name[0] >= 'a' && name[0] <= 'z' ? static_cast<char>(name[0] - 'a' + 'A') : name[0];
    for (const LayoutTable* table : kLayoutTables) {
        if (table->Letter == letter)
            return table->Layout;
    }
    return std::nullopt;
}

// The layouts' letters: "A|B" for the help, "A or B" for a message.
std::string LayoutLetters(std::string_view between, std::string_view beforeLast)
{
    // Every letter but the first is preceded by `between`, and the last by `beforeLast`: for
    // tables lettered A, B and C, (", ", " or ") gives "A, B or C".
    std::string letters;
    for (std::size_t i = 0; i < kLayoutCount; ++i) {
        if (i > 0)
            letters += i + 1 == kLayoutCount ? beforeLast : between;
        letters += kLayoutTables[i]->Letter;
    }
    return letters;
}

std::string AudioHelp()
{
    // Empty without audio, so the help shows no sound options that the parser would reject as
    // unknown.
    if (!AudioBuilt())
        return {};
    return "      --transcript    write the decoder lines heard in recordings (or with\n"
           "                      --listen), one per transmission, instead of records:\n"
           "                      YYYY-MM-DD HH:MM:SS TEXT\n"
           "      --start=YYYY-MM-DDTHH:MM:SS[Z]\n"
           "                      when the recordings started (UTC); else a bext chunk, a\n"
           "                      date and time in the file name, or the file's\n"
           "                      modification time less its duration\n"
           "      --listen[=DEVICE]\n"
           "                      decode the sound card's input (PulseAudio or PipeWire;\n"
           "                      DEVICE as pactl list sources names it) live, writing\n"
           "                      each record as it is completed; SIGINT or SIGTERM ends it\n";
}

std::string AudioNotes()
{
    if (!AudioBuilt())
        return {};
    return "A FILE that is a recording (WAV, FLAC, Ogg, AIFF...; told by its content) is\n"
           "decoded from its CW tones. Then a last column and key, uncertain, names the\n"
           "slots whose field holds a doubtful character, and title when the header does:\n"
           "3;7;title in CSV, [3,7,\"title\"] in JSON Lines, empty or [] when none and\n"
           "for the records of text logs.\n"
           "\n";
}

}  // namespace

bool AudioBuilt()
{
#ifdef ORVENS_AUDIO
    return true;
#else
    return false;
#endif
}

CommandLine ParseCommandLine(int argc, const char* const* argv)
{
    CommandLine line;
    // Only the first error is kept: later failures leave Do and Error as they are, so the order of
    // the checks below decides which message the user sees.
    const auto fail = [&line](std::string message) {
        if (line.Do != CommandLine::Action::UsageError) {
            line.Do = CommandLine::Action::UsageError;
            line.Error = std::move(message);
        }
    };
    bool help = false;
    bool version = false;
    bool optionsEnded = false;

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-", an empty argument and anything not starting with '-' are files, as is every
        // argument after "--"; the list keeps their order.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            line.Files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            help = true;
            continue;
        }
        if (arg == "--version") {
            version = true;
            continue;
        }
        if (arg == "--csv-safe") {
            line.Options.CsvSafe = true;
            continue;
        }
        if (arg == "--follow") {
            line.Follow = true;
            continue;
        }
#if ORVENS_WITH_ARCHIVE
        // The archive's place is optional, so it comes only after "=".
        if (arg == "--archive" || arg.starts_with("--archive=")) {
            // "--archive" is 9 characters and "--archive=" is 10, so the min gives an empty string
            // for the bare option (the default archive) and the text after '=' otherwise; only an
            // empty optional means no archive.
            line.Archive = std::string(arg.substr(std::min(arg.size(), std::size_t{10})));
            continue;
        }
        if (arg == "--from-archive" || arg.starts_with("--from-archive=")) {
            // The same rule as for --archive, with 14 and 15 characters.
            line.FromArchive = std::string(arg.substr(std::min(arg.size(), std::size_t{15})));
            continue;
        }
#endif
#ifdef ORVENS_AUDIO
        if (arg == "--transcript") {
            line.Transcript = true;
            continue;
        }
        if (arg == "--listen" || arg.starts_with("--listen=")) {
            line.Listen = true;
            // A bare "--listen" (8 characters) leaves Device empty for the default input;
            // "--listen=" with nothing after it does too.
            line.Device = arg.size() > 8 ? std::string(arg.substr(9)) : std::string();
            continue;
        }
#endif

        // --format, --layout and --date take a value, as the next argument or after "=".
        std::string_view name = arg;
        std::optional<std::string_view> value;
        // The split is at the first '=', so "--date=2018-08-28" gives name "--date" and value
        // "2018-08-28". A flag given a value, such as "--csv-safe=1", has name "--csv-safe" and is
        // refused below as unknown.
        if (const auto eq = arg.find('='); eq != arg.npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const bool archiveOption =
#if ORVENS_WITH_ARCHIVE
            name == "--station" || name == "--since" || name == "--until";
#else
            false;
#endif
        // Only these names take a value; "--start" counts only in an audio build. An unknown
        // option consumes no following argument, so whatever follows it is read as an argument of
        // its own.
        if (name != "--format" && name != "--layout" && name != "--date" && !archiveOption &&
            !(AudioBuilt() && name == "--start")) {
            fail("unknown option '" + std::string(arg) + "'");
            continue;
        }
        if (!value) {
            if (i + 1 >= argc) {
                fail("option '" + std::string(name) + "' needs a value");
                continue;
            }
            // The next argument is taken as the value whatever it looks like: "--date --csv-safe"
            // makes "--csv-safe" the date, which then fails to parse.
            value = argv[++i];
        }
        if (name == "--format") {
            if (const auto format = FormatNamed(*value))
                line.Options.Format = *format;
            else
                fail("unknown format '" + std::string(*value) + "' (use csv or jsonl)");
        } else if (name == "--start") {
#ifdef ORVENS_AUDIO
            if (const auto start = audio::ParseStartTime(*value))
                line.Start = *start;
            else
                fail("not a start time '" + std::string(*value) + "' (use YYYY-MM-DDTHH:MM:SS)");
#endif
        } else if (name == "--date") {
            if (const auto day = ParseIsoDate(*value))
                line.Options.FirstDate = *day;
            else
                fail("not a date '" + std::string(*value) + "' (use YYYY-MM-DD)");
#if ORVENS_WITH_ARCHIVE
        } else if (name == "--station") {
            if (value->empty())
                fail("--station needs a call sign");
            else
                line.Station = std::string(*value);
        } else if (name == "--since" || name == "--until") {
            const auto ms = archive::MillisecondsOf(*value);
            if (!ms)
                fail("not a time '" + std::string(*value) +
                     "' (use YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS)");
            else
                (name == "--since" ? line.SinceMs : line.UntilMs) = *ms;
#endif
        } else {
            // By elimination the name here is "--layout".
            if (const auto layout = LayoutNamed(*value))
                line.Options.Only = *layout;
            else
                fail("unknown layout '" + std::string(*value) + "' (use " +
                     LayoutLetters(", ", " or ") + ")");
        }
    }

    // The combination checks are skipped when --help or --version was given. Errors found while
    // reading the arguments still win over both at the end.
    if (line.Follow && !help && !version && (line.Files.size() != 1 || line.Files.front() == "-"))
        fail("--follow takes exactly one file, and not standard input");
    if (!help && !version) {
        // With --from-archive, --station is optional and filters the frames; --since and --until
        // are accepted only in this case.
        if (line.FromArchive) {
            if (line.Archive)
                fail("--from-archive and --archive do not go together");
            else if (!line.Files.empty() || line.Follow)
                fail("--from-archive reads the archive, not files");
        } else if (line.SinceMs || line.UntilMs) {
            fail("--since and --until go with --from-archive");
        } else if (line.Archive && !line.Station) {
            fail(
                "--archive needs --station CALL, the call sign of the station that heard "
                "the frames");
        } else if (line.Station && !line.Archive) {
            fail("--station goes with --archive or --from-archive");
        }
    }
    if (line.Listen && !help && !version && (!line.Files.empty() || line.Follow))
        fail("--listen takes no file and no --follow");
    if (line.Follow && line.Transcript && !help && !version)
        fail("--follow reads a text log: --transcript is for recordings and --listen");
    if (line.Transcript && (line.Archive || line.FromArchive) && !help && !version)
        fail(
            "--transcript writes the decoder's lines, not records: it does not go with the "
            "archive");
    // A usage error beats --help and --version: "--help --bogus" ends as a usage error.
    if (line.Do == CommandLine::Action::UsageError)
        return line;
    // --help wins when both --help and --version are given.
    if (help)
        line.Do = CommandLine::Action::Help;
    else if (version)
        line.Do = CommandLine::Action::Version;
    return line;
}

namespace {

std::string ArchiveHelp()
{
#if ORVENS_WITH_ARCHIVE
    return "      --archive[=WHERE]\n"
           "                      also store every record written in an archive: WHERE is\n"
           "                      a SQLite file (PATH or sqlite:PATH), a PostgreSQL database\n"
           "                      (postgresql://... or service=NAME), or nothing for\n"
           "                      $XDG_DATA_HOME/orvens-telemetry/archive.sqlite; records\n"
           "                      without a date are not stored (see --date); frames\n"
           "                      decoded from sound keep their doubtful slots\n"
           "      --station CALL  the station that heard the frames (with --archive); with\n"
           "                      --from-archive, only the frames it heard\n"
           "      --from-archive[=WHERE]\n"
           "                      write the archived records in received order instead of\n"
           "                      decoding, with a last column (key) stations\n"
           "      --since T, --until T\n"
           "                      with --from-archive: frames received from T, before T\n"
           "                      (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS, UTC)\n";
#else
    return {};
#endif
}

}  // namespace

#if defined(_WIN32)
// kStopKeys completes the last sentence of the --follow paragraph; kSystemNote ends the help and
// is empty outside Windows.
constexpr const char* kStopKeys = "Ctrl+C, Ctrl+Break or closing the console ends it\n";
constexpr const char* kSystemNote =
    "\n"
    "This Windows build is the command-line decoder alone: the window, reading sound\n"
    "recordings and the archive need libraries built for Linux only, for now.\n";
#else
constexpr const char* kStopKeys = "SIGINT or SIGTERM ends it\n";
constexpr const char* kSystemNote = "";
#endif

std::string HelpText()
{
    std::string layout = "  --layout " + LayoutLetters("|", "|");
    // The layout option is padded with spaces to at least 22 columns, where the other options'
    // descriptions start, and always by two spaces or more. A long list of letters therefore still
    // leaves a gap before the text.
    layout.resize(std::max<std::size_t>(layout.size() + 2, 22), ' ');
    return "Usage: orvens-decode [OPTION]... [FILE]...\n"
           "Decode the ORVENS beacon frames in each FILE, in order, as one pass, and write one\n"
           "record per frame. Without FILE, or for -, read standard input.\n"
           "\n"
           "  --format csv|jsonl  output format (default csv): a header row and one row per\n"
           "                      record, or one JSON object per line\n" +
           layout +
           "only the records of that layout; CSV columns are then named\n"
           "                      by its slot captions and units\n"
           "      --date=YYYY-MM-DD\n"
           "                      the date of time-only stamps before the first date in\n"
           "                      the log (received column)\n"
           "      --csv-safe      CSV texts from the log made safe to open: a leading ' before\n"
           "                      = + - @, control characters shown as \\xNN (the data is\n"
           "                      then no longer exact)\n"
           "  --follow            keep reading the one FILE as it grows, like tail -F: a\n"
           "                      truncated file is read again from its start, a file\n"
           "                      replaced by a new one of the same name is followed, and a\n"
           "                      missing one is waited for; " +
           kStopKeys + ArchiveHelp() + AudioHelp() +
           "  -h, --help          show this help and exit\n"
           "      --version       show the version and exit\n"
           "\n"
           "Records are numbered from 1 across all files; every record is kept and shown\n"
           "under the rules of its own layout. The last column, received, is the date and\n"
           "time stamp the line carries ahead of the frame, in ISO 8601 (2018-08-28T10:15:30);\n"
           "a time without a date takes the date of the record before, a day later when the\n"
           "time of day falls back by more than 12 hours.\n"
           "\n" +
           AudioNotes() +
           "Exit status: 0 if all went well, 1 if a file could not be read (the others are\n"
           "still decoded), the output could not be written or the archive could not take\n"
           "or give the records, 2 on a usage error.\n" +
           kSystemNote;
}

// ORVENS_VERSION must be a string literal for the adjacent literals to join at compile time.
std::string VersionText() { return "orvens-decode " ORVENS_VERSION "\n"; }

}  // namespace orvens::cli
