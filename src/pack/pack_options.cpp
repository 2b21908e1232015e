#include "pack/pack_options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "envelope/envelope_sealer.h"
#include "pack/builtin_line_check.h"
#include "pack/pack_target.h"

namespace roriza {

namespace {

// Options without a short letter are numbered from here, above every character.
enum LongOnly : int {
  OPT_METHOD = 256,
  OPT_TEXT,
  OPT_PASSWORD_FILE,
  OPT_ASK_PASSWORD,
  OPT_PASSWORD,
  OPT_COMMENT,
  OPT_COMMENT_FILE,
  OPT_COMMAND_LINE,
  OPT_ENTRY_COMMENT,
  OPT_ARCHIVE_ONLY,
  OPT_STUB,
  OPT_TARGET,
  OPT_QUIET,
  OPT_VERBOSE,
  OPT_HELP,
  OPT_VERSION,
  OPT_NO_PATHS,
  OPT_DEREFERENCE,
  OPT_THREADS,
  OPT_SECURE,
  OPT_SETUP,
  OPT_TEMPORARY,
  OPT_EXCLUDE,
};

const struct option LONG_OPTIONS[] = {
    {"method", required_argument, nullptr, OPT_METHOD},
    {"text", required_argument, nullptr, OPT_TEXT},
    {"exclude", required_argument, nullptr, OPT_EXCLUDE},
    {"password-file", required_argument, nullptr, OPT_PASSWORD_FILE},
    {"ask-password", no_argument, nullptr, OPT_ASK_PASSWORD},
    {"password", required_argument, nullptr, OPT_PASSWORD},
    {"comment", required_argument, nullptr, OPT_COMMENT},
    {"comment-file", required_argument, nullptr, OPT_COMMENT_FILE},
    {"command-line", required_argument, nullptr, OPT_COMMAND_LINE},
    {"entry-comment", required_argument, nullptr, OPT_ENTRY_COMMENT},
    {"archive-only", no_argument, nullptr, OPT_ARCHIVE_ONLY},
    {"secure", required_argument, nullptr, OPT_SECURE},
    {"setup", required_argument, nullptr, OPT_SETUP},
    {"temporary", no_argument, nullptr, OPT_TEMPORARY},
    {"stub", required_argument, nullptr, OPT_STUB},
    {"target", required_argument, nullptr, OPT_TARGET},
    {"quiet", no_argument, nullptr, OPT_QUIET},
    {"verbose", no_argument, nullptr, OPT_VERBOSE},
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, OPT_VERSION},
    {"no-paths", no_argument, nullptr, OPT_NO_PATHS},
    {"dereference", no_argument, nullptr, OPT_DEREFERENCE},
    {"directory", required_argument, nullptr, 'C'},
    {"threads", required_argument, nullptr, OPT_THREADS},
    // FILE is the one operand, or the value given with '=': "-l -v FILE" and "-lv FILE" list.
    {"list", optional_argument, nullptr, 'l'},
    {"test", optional_argument, nullptr, 't'},
    {nullptr, 0, nullptr, 0},
};

// Short letters; a leading '+' would stop at the first operand, which GNU tools do not do.
const char SHORT_OPTIONS[] = ":hqvltC:";

// Gives the long spelling whenever a row has this code, so a missing value after -C is reported as
// "--directory". A code without a row is taken as a short letter.
std::string option_name(int code) {
  for (const struct option* o = LONG_OPTIONS; o->name != nullptr; ++o)
    if (o->val == code) return std::string("--") + o->name;
  return std::string("-") + static_cast<char>(code);
}

}  // namespace

std::string pack_usage_text() {
  return "Usage: roriza-pack [OPTIONS] OUTPUT INPUT...\n"
         "Packs the files and folders INPUT into the self-extractor OUTPUT.\n"
         "\n"
         "What is stored:\n"
         "      --method=N           0 stores, 1 compresses best, 3 fastest, 2 in between\n"
         "                           (default 1)\n"
         "      --threads=N          compress on N threads (default: one per online CPU);\n"
         "                           each holds about 9 to 10 MiB at methods 1 and 2 and\n"
         "                           5.5 to 8 MiB at 3, the run 4 to 7 MiB and 0.7 KiB an\n"
         "                           input file more; the output is the same whatever N\n"
         "                           is\n"
         "      --text=GLOB          store files matching GLOB as text (repeatable; a GLOB\n"
         "                           without '/' is matched against the file name alone)\n"
         "\n"
         "Password (garbles every entry):\n"
         "      --password-file=FILE the password is the first line of FILE\n"
         "      --ask-password       ask for the password twice on the terminal\n"
         "      --password=PASSWORD  the password itself; other users of this computer can\n"
         "                           see it in the process list, prefer --password-file\n"
         "\n"
         "Comments:\n"
         "      --comment=TEXT       the archive comment, shown when the self-extractor starts\n"
         "                           (at most 2047 bytes, the most it reads)\n"
         "      --comment-file=FILE  the archive comment from FILE\n"
         "      --command-line=ARGS  the arguments the self-extractor uses when started without\n"
         "                           any (for example \"-y\"); at most 80 characters\n"
         "      --entry-comment=NAME=TEXT\n"
         "                           the comment of the entry stored as NAME (repeatable);\n"
         "                           where NAME holds '=', the longest stored name in front\n"
         "                           of a '=' is taken\n"
         "\n"
         "Installer:\n"
         "      --setup=COMMAND      run COMMAND after an extraction, once the receiver agreed\n"
         "                           (\"Run COMMAND? \", switch -y answers it): split into words\n"
         "                           as a shell would, nothing expanded, no shell run; its first\n"
         "                           word is the stored name of a file, such as myapp/setup.sh\n"
         "      --temporary          with --setup: extract into a new private folder under\n"
         "                           $TMPDIR or /tmp, run COMMAND there, then remove the folder\n"
         "                           (a target folder given to the self-extractor keeps them)\n"
         "\n"
         "Output:\n"
         "      --archive-only       write the archive alone, without the self-extracting module\n"
         "      --secure=TEXT        end the output with a security envelope naming TEXT (at\n"
         "                           most 76 bytes): a seal against damage, not a signature\n"
         "                           (anyone can change the file and seal it again)\n"
         "      --target=MACHINE     make the self-extractor for x86_64-linux, aarch64-linux\n"
         "                           or x86_64-windows (x86_64 and aarch64 name the Linux\n"
         "                           ones; default: this machine): its module is\n"
         "                           roriza-MACHINE (roriza-x86_64-windows.exe), or roriza\n"
         "                           for this machine, beside this program, else in\n"
         "                           ../lib/roriza/ from it\n"
         "      --stub=FILE          this file as the self-extracting module instead\n"
         "  -q, --quiet              no progress bar and no summary\n"
         "  -v, --verbose            name each entry with its method and ratio\n"
         "\n"
         "Inputs (stored under the names they are given by, made relative):\n"
         "  -C, --directory=DIR      read the inputs from DIR, as if started there (OUTPUT\n"
         "                           stays where it is named from here)\n"
         "      --exclude=GLOB       leave out the files and folders matching GLOB, a folder\n"
         "                           with all in it (repeatable; matched as --text is;\n"
         "                           one ending in '/' matches folders alone)\n"
         "      --no-paths           store files under their own names, without folders\n"
         "      --dereference        follow links to folders, and store links to files\n"
         "                           outside the inputs as those files\n"
         "\n"
         "Checking an archive or self-extractor instead of packing:\n"
         "  -l, --list FILE          list the entries of FILE (with --verbose, in full)\n"
         "  -t, --test FILE          test every entry of FILE; exit status 1 when one fails\n"
         "                           (garbled entries need a password option)\n"
         "\n"
         "  -h, --help               this text\n"
         "      --version            the version and the licence (MIT) of this program\n"
         "\n"
         "Exit status: 0 when the output was written (or the archive checked was sound), 1\n"
         "when packing or checking failed, 2 for a bad command line.\n";
}

bool parse_pack_options(int argc, char** argv, PackOptions& options, std::string& error) {
  optind = 0;  // a fresh scan, also when called more than once
  opterr = 0;  // the messages are made here
  int password_sources = 0;
  int code;
  while ((code = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, nullptr)) != -1) {
    switch (code) {
      case OPT_METHOD:
        if (std::strlen(optarg) != 1 || optarg[0] < '0' || optarg[0] > '3') {
          error = std::string("--method takes 0, 1, 2 or 3, not '") + optarg + "'";
          return false;
        }
        options.method = optarg[0] - '0';
        break;
      case OPT_THREADS: {
        char* end = nullptr;
        errno = 0;
        unsigned long n = std::strtoul(optarg, &end, 10);
        if (optarg[0] < '0' || optarg[0] > '9' || *end != '\0' || errno != 0 || n < 1 ||
            n > PACK_MAX_THREADS) {
          error = "--threads takes a number from 1 to " + std::to_string(PACK_MAX_THREADS) +
                  ", not '" + optarg + "'";
          return false;
        }
        options.threads = static_cast<unsigned>(n);
        break;
      }
      case OPT_TEXT:
        options.text_globs.push_back(optarg);
        break;
      case OPT_EXCLUDE:
        if (*optarg == '\0') {
          error = "--exclude needs a GLOB";
          return false;
        }
        options.exclude_globs.push_back(optarg);
        break;
      case OPT_PASSWORD_FILE:
        ++password_sources;
        options.password_file = optarg;
        if (options.password_file.empty()) {
          error = "--password-file needs a file name";
          return false;
        }
        break;
      case OPT_ASK_PASSWORD:
        ++password_sources;
        options.ask_password = true;
        break;
      case OPT_PASSWORD:
        ++password_sources;
        options.password = optarg;
        options.password_given = true;
        if (options.password.empty()) {
          error = "the password must not be empty";
          return false;
        }
        break;
      case OPT_COMMENT:
        if (!options.comment_file.empty()) {
          error = "--comment and --comment-file exclude each other";
          return false;
        }
        options.comment = optarg;
        break;
      case OPT_COMMENT_FILE:
        if (!options.comment.empty()) {
          error = "--comment and --comment-file exclude each other";
          return false;
        }
        options.comment_file = optarg;
        if (options.comment_file.empty()) {
          error = "--comment-file needs a file name";
          return false;
        }
        break;
      case OPT_COMMAND_LINE:
        options.command_line_given = true;
        options.command_line = optarg;
        if (!check_builtin_command_line(options.command_line, error)) {
          error = "--command-line: " + error;
          return false;
        }
        break;
      case OPT_ENTRY_COMMENT: {
        const char* equals = std::strchr(optarg, '=');
        if (equals == nullptr || equals == optarg) {
          error = std::string("--entry-comment takes NAME=TEXT, not '") + optarg + "'";
          return false;
        }
        options.entry_comments.emplace_back(
            std::string(optarg, static_cast<size_t>(equals - optarg)), std::string(equals + 1));
        break;
      }
      case OPT_SETUP:
        options.setup_given = true;
        options.setup = optarg;
        break;
      case OPT_TEMPORARY:
        options.temporary = true;
        break;
      case OPT_ARCHIVE_ONLY:
        options.archive_only = true;
        break;
      case OPT_SECURE:
        options.secure = true;
        options.signer_text = optarg;
        error = signer_text_refusal(options.signer_text);
        if (!error.empty()) {
          error = "--secure: " + error;
          return false;
        }
        break;
      case OPT_STUB:
        options.stub = optarg;
        if (options.stub.empty()) {
          error = "--stub needs a file name";
          return false;
        }
        break;
      case OPT_TARGET:
        options.target = optarg;
        if (!known_machine(options.target)) {
          error = "--target takes x86_64-linux, aarch64-linux or x86_64-windows, not '" +
                  options.target + "'";
          return false;
        }
        break;
      case 'q':
      case OPT_QUIET:
        options.quiet = true;
        break;
      case 'v':
      case OPT_VERBOSE:
        options.verbose = true;
        break;
      case 'h':
      case OPT_HELP:
        options.help = true;
        break;
      case OPT_VERSION:
        options.version = true;
        break;
      case OPT_NO_PATHS:
        options.store_paths = false;
        break;
      case OPT_DEREFERENCE:
        options.dereference = true;
        break;
      case 'C':
        options.base_folder = optarg;
        if (options.base_folder.empty()) {
          error = "--directory needs a folder name";
          return false;
        }
        break;
      case 'l':
      case 't':
        if (options.examine_mode != 0) {
          error = "give one of --list and --test, once";
          return false;
        }
        options.examine_mode = code == 'l' ? 'L' : 'T';
        if (optarg != nullptr) {
          options.examine_file = optarg;
          options.examine_file_given = true;
        }
        break;
      case ':':
        error = "option " + option_name(optopt) + " needs a value";
        return false;
      default:
        if (optopt >= OPT_METHOD)
          error = "option " + option_name(optopt) + " takes no value";
        else if (optopt != 0)
          error = std::string("unknown option -") + static_cast<char>(optopt);
        else
          error = std::string("unknown or ambiguous option ") + argv[optind - 1];
        return false;
    }
  }
  if (options.help || options.version) return true;
  if (password_sources > 1) {
    error = "give the password in one way only: --password-file, --ask-password or --password";
    return false;
  }
  if (!options.stub.empty() && !options.target.empty()) {
    error = "--stub and --target exclude each other";
    return false;
  }
  if (options.temporary && !options.setup_given) {
    error = "--temporary needs --setup: the temporary folder is made for the setup to run in";
    return false;
  }
  if (options.quiet && options.verbose) {
    error = "--quiet and --verbose exclude each other";
    return false;
  }
  if (options.examine_mode != 0) {
    if (!options.examine_file_given) {
      if (optind == argc) {
        error = options.examine_mode == 'L' ? "--list needs a FILE" : "--test needs a FILE";
        return false;
      }
      options.examine_file = argv[optind++];
    }
    if (optind < argc) {
      error = std::string("--list and --test take no OUTPUT or INPUT: '") + argv[optind] + "'";
      return false;
    }
    return true;
  }
  if (argc - optind < 2) {
    error = argc - optind == 0 ? "missing OUTPUT and INPUT" : "missing INPUT";
    return false;
  }
  options.output = argv[optind++];
  if (options.output.empty()) {
    error = "OUTPUT must not be empty";
    return false;
  }
  for (; optind < argc; ++optind) options.inputs.push_back(argv[optind]);
  return true;
}

}  // namespace roriza
