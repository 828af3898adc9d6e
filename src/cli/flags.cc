// Flag parsing: walks the arguments left to right, one flag (and maybe its value) per step.
// Integer values are decimal with an optional sign; the reason in the error tells text that is
// not a number ("parse error") from a number beyond 64 bits ("value out of range").
//
// Tested by tests/cli/flags_test.cc.
#include "cli/flags.h"

#include <charconv>

#include "util/quote.h"

namespace corvane::cli {

// Defines flags and fills their values from an argument list. Each defining call puts the value in
// its own heap object, so the pointer handed out stays valid while the owning vectors grow, and
// files a Flag entry whose single non-null pointer marks the type. Parse looks up that entry and
// passes it to set, which picks the conversion by that pointer, while problems go through fail.
// Flags therefore have to be defined before Parse, and defining a name again redirects it to the
// newer value.
std::string* FlagSet::String(const std::string& name, std::string def, std::string help) {
  strings_.push_back(std::make_unique<std::string>(def));
  Flag& f = flags_[name];
  f = Flag{std::move(help), "string", std::move(def), strings_.back().get(), nullptr};
  return f.str;
}

// A default of 0 is stored as empty text, which makes the listing leave out "(default ...)"; a
// default of 4 shows as "(default 4)".
std::int64_t* FlagSet::Int64(const std::string& name, std::int64_t def, std::string help) {
  ints_.push_back(std::make_unique<std::int64_t>(def));
  Flag& f = flags_[name];
  f = Flag{std::move(help), "int", def == 0 ? "" : std::to_string(def), nullptr,
           ints_.back().get()};
  return f.num;
}

bool* FlagSet::Bool(const std::string& name, std::string help) {
  bools_.push_back(std::make_unique<bool>(false));
  Flag& f = flags_[name];
  f = Flag{std::move(help), "", "", nullptr, nullptr, bools_.back().get(), nullptr};
  return f.flag;
}

std::vector<std::string>* FlagSet::Strings(const std::string& name, std::string help) {
  lists_.push_back(std::make_unique<std::vector<std::string>>());
  Flag& f = flags_[name];
  f = Flag{std::move(help), "string", "", nullptr, nullptr, nullptr, lists_.back().get()};
  return f.list;
}

void FlagSet::PrintUsage(std::ostream& w) const {
  w << "Usage of " << name_ << ":\n";
  for (const auto& [name, f] : flags_) {
    w << "  -" << name << (f.kind.empty() ? "" : " ") << f.kind << "\n    \t" << f.help;
    if (!f.def_text.empty()) w << " (default " << f.def_text << ')';
    w << '\n';
  }
}

util::Status FlagSet::fail(std::string message) {
  err_ << message << '\n';
  PrintUsage(err_);
  return util::Fail(std::move(message));
}

// The string, list and bool cases return early, so the code after them can rely on `flag.num`
// being set.
util::Status FlagSet::set(const std::string& name, Flag& flag, const std::string& value) {
  if (flag.str != nullptr) {
    *flag.str = value;
    return util::Ok();
  }
  if (flag.list != nullptr) {
    flag.list->push_back(value);
    return util::Ok();
  }
  if (flag.flag != nullptr) {
    if (value != "true" && value != "false" && value != "1" && value != "0") {
      return fail(fmt::format("invalid boolean value {} for -{}: parse error", util::Quote(value),
                              name));
    }
    *flag.flag = value == "true" || value == "1";
    return util::Ok();
  }
  std::int64_t n = 0;
  std::string_view digits = value;
  bool plus = false;
  // std::from_chars accepts a leading minus but no plus, so the plus is stripped here: "+7" gives
  // 7. `plus` is remembered to reject "+-7", which would otherwise read as -7.
  if (!digits.empty() && digits[0] == '+') {
    digits.remove_prefix(1);
    plus = true;
  }
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  const char* reason = nullptr;
  // Syntax is judged before range. "12x" converts but stops at the x, so it is a parse error;
  // twenty nines are consumed whole and reach the range branch; the same digits followed by an x
  // are a parse error again.
  if (digits.empty() || (plus && digits[0] == '-') || end != digits.data() + digits.size() ||
      ec == std::errc::invalid_argument) {
    reason = "parse error";
  } else if (ec == std::errc::result_out_of_range) {
    reason = "value out of range";
  }
  if (reason != nullptr) {
    return fail(fmt::format("invalid value {} for flag -{}: {}", util::Quote(value), name, reason));
  }
  *flag.num = n;
  return util::Ok();
}

// `i` is the index of the next unread argument, and what remains from there becomes the rest. On
// failure the rest stays empty, but flags set earlier in the list keep their new values.
util::Status FlagSet::Parse(const std::vector<std::string>& args) {
  rest_.clear();
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    std::size_t hyphens = 1;
    if (arg[1] == '-') {
      if (arg.size() == 2) {  // "--" ends the flags and is consumed
        ++i;
        break;
      }
      hyphens = 2;
    }
    std::string name = arg.substr(hyphens);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return fail("bad flag syntax: " + arg);
    }
    ++i;
    bool has_value = false;
    std::string value;
    // Only the first '=' splits, so "-in=a=b" gives "in" the value "a=b". "-in=" supplies an empty
    // value and does not take the next argument.
    if (std::size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    auto it = flags_.find(name);
    if (it == flags_.end()) {
      if (name == "help" || name == "h") {
        std::ostream& w = help_out_ != nullptr ? *help_out_ : err_;
        w << help_intro_;
        PrintUsage(w);
        return util::Fail("flag: help requested");
      }
      return fail("flag provided but not defined: -" + name);
    }
    // A bool never reads the next argument: "-once false" sets it to true and leaves "false" as
    // the first remaining argument.
    if (!has_value && it->second.flag != nullptr) {
      has_value = true;
      value = "true";
    }
    if (!has_value) {
      if (i >= args.size()) return fail("flag needs an argument: -" + name);
      // The next argument is taken as it stands, even with a leading hyphen: "-in -out" gives "in"
      // the value "-out".
      value = args[i++];
    }
    if (auto st = set(name, it->second, value); !st) return st;
  }
  rest_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return util::Ok();
}

}  // namespace corvane::cli
