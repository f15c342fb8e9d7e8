// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/cli/usage_error.h"

#include <cstdio>
#include <string>
#include <vector>

#include "tools/formats/nearest_name.h"

namespace klv5 {

const char* const kExitStatusHelp =
    "Exit status:\n"
    "  0  done (check: no errors, warnings allowed)\n"
    "  1  the work failed: a fault in a source, a file that cannot be read or written,\n"
    "     or check found an error\n"
    "  2  a usage error: an unknown subcommand or option, an argument missing or one too\n"
    "     many, an option value that is none of its choices";

namespace {

std::vector<CLI::App*> Subcommands(CLI::App& app) {
  return app.get_subcommands([](CLI::App*) { return true; });
}

// "klvpack module import": the command as one types it.
std::string CommandName(const CLI::App* app) {
  std::string name = app->get_name();
  for (const CLI::App* p = app->get_parent(); p; p = p->get_parent()) name = p->get_name() + " " + name;
  return name;
}

std::string List(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

std::string Suggestion(const std::string& word, const std::vector<std::string>& known) {
  const auto near = NearestName(word, known);
  return near ? "; did you mean '" + *near + "'?" : "";
}

// The option of `app` (or, for --help and --version, of the commands above it) that `name`
// names, or nothing.
const CLI::Option* FindOption(const CLI::App* app, const std::string& name) {
  for (; app; app = app->get_parent()) {
    if (const CLI::Option* o = app->get_option_no_throw(name)) return o;
  }
  return nullptr;
}

std::vector<std::string> OptionNames(const CLI::App* app) {
  std::vector<std::string> names;
  for (const CLI::Option* o : app->get_options()) {
    for (const std::string& l : o->get_lnames()) names.push_back("--" + l);
  }
  return names;
}

struct Diagnosis {
  const CLI::App* command;  // the (sub)command the fault lies in
  std::string message;      // empty: the parser's own words stand
};

// Walks the command line as the parser does, as far as its subcommands and options go, to the
// first word that names none.
Diagnosis Diagnose(CLI::App& app, int argc, const char* const* argv) {
  CLI::App* command = &app;
  bool positionalOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (positionalOnly) continue;
    if (arg == "--") {
      positionalOnly = true;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      const std::string name = arg.substr(0, arg.find('='));
      const CLI::Option* option = FindOption(command, name);
      if (!option) {
        const std::string where = command == &app ? "" : " for '" + CommandName(command) + "'";
        return {command, "unknown option '" + name + "'" + where + Suggestion(name, OptionNames(command))};
      }
      if (option->get_type_size() > 0 && arg.find('=') == std::string::npos) ++i;  // its value
      continue;
    }
    const std::vector<CLI::App*> subcommands = Subcommands(*command);
    if (subcommands.empty()) continue;  // an argument of the command
    CLI::App* chosen = nullptr;
    std::vector<std::string> names;
    for (CLI::App* s : subcommands) {
      names.push_back(s->get_name());
      if (s->check_name(arg)) chosen = s;
    }
    if (!chosen) {
      const std::string where = command == &app ? "" : " for '" + CommandName(command) + "'";
      return {command, "unknown subcommand '" + arg + "'" + where + Suggestion(arg, names)};
    }
    command = chosen;
  }
  // Nothing misspelt: a subcommand left out, or arguments missing or too many.
  if (const std::vector<CLI::App*> subcommands = Subcommands(*command); !subcommands.empty()) {
    std::vector<std::string> names;
    for (CLI::App* s : subcommands) names.push_back(s->get_name());
    const std::string who =
        command == &app ? "a subcommand is required" : "'" + CommandName(command) + "' needs a subcommand";
    return {command, who + ": " + List(names)};
  }
  return {command, ""};
}

}  // namespace

int ReportParseError(CLI::App& app, int argc, const char* const* argv, const CLI::ParseError& e) {
  if (e.get_exit_code() == 0) return app.exit(e) == 0 ? kExitSuccess : kExitUsage;
  const Diagnosis d = Diagnose(app, argc, argv);
  std::string message = d.message;
  if (message.empty()) {
    message = e.what();
    if (d.command != &app) message = CommandName(d.command) + ": " + message;
  }
  std::fprintf(stderr, "klvpack: %s\n", message.c_str());
  std::fprintf(stderr, "Run '%s --help' for usage.\n", CommandName(d.command).c_str());
  return kExitUsage;
}

}  // namespace klv5
