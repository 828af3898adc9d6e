// Tested by tests/runner/memory_share_test.cc.
#include "runner/memory_share.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "runner/fileio.h"

namespace corvane::runner {

std::uint64_t FileMemory::GrowthFor(std::uint64_t input_bytes) const {
  // Unbounded passes through as it is: subtracting from the largest count and scaling it would
  // turn "no bound" into an ordinary figure.
  if (max_input_bytes == kUnbounded) return kUnbounded;
  if (input_bytes >= max_input_bytes) return 0;
  // With a bound of 1000, an input of 400 and an expansion of 3, the 600 bytes not used leave 1800
  // for the rows.
  const double growth = static_cast<double>(max_input_bytes - input_bytes) * expansion;
  // 2^64, the first double past the largest 64-bit count.
  constexpr double kPastLargest = 18446744073709551616.0;
  // Converting a double of 2^64 or more to a 64-bit integer is undefined, hence the test before
  // the cast.
  return growth >= kPastLargest ? kUnbounded : static_cast<std::uint64_t>(growth);
}

FileMemory ShareMemory(const MemoryFigures& figures, std::size_t workers, std::size_t files,
                       double expansion, std::optional<std::int64_t> max_input_bytes) {
  FileMemory share;
  share.expansion = expansion;
  // A given bound settles the matter before the figures, workers or files are looked at; GrowthFor
  // still needs the expansion set above.
  if (max_input_bytes) {
    share.max_input_bytes = static_cast<std::uint64_t>(*max_input_bytes);
    return share;
  }
  // A limit anywhere above the process binds it, so the tightest one counts.
  std::optional<std::uint64_t> available;
  for (const MemoryFigures::Cgroup& c : figures.cgroups) {
    if (!c.max) continue;
    // The counts come from separate reads and may disagree, so the subtraction is capped to keep
    // it from wrapping. A max of 1000, current of 700 and inactive of 200 give 500 held and 500 of
    // room.
    const std::uint64_t held = c.current - std::min(c.inactive_file, c.current);
    const std::uint64_t room = *c.max > held ? *c.max - held : 0;
    available = std::min(available.value_or(room), room);
  }
  // MemAvailable counts only when no cgroup sets a limit; it is not compared with one.
  if (!available) available = figures.mem_available;
  if (!available) return share;
  // Eight workers on three files count as three; no files count as one, which keeps the division
  // below defined.
  const std::size_t busy = std::max<std::size_t>(1, std::min(workers, files));
  // 1200 available among three at expansion 4 is 400 each, so inputs up to 100 bytes;
  // GrowthFor(40) is then 240.
  share.max_input_bytes =
      static_cast<std::uint64_t>(static_cast<double>(*available / busy) / expansion);
  return share;
}

std::optional<std::string_view> CgroupPath(std::string_view proc_self_cgroup) {
  constexpr std::string_view kUnified = "0::";
  for (std::size_t start = 0; start < proc_self_cgroup.size();) {
    const std::size_t end = std::min(proc_self_cgroup.find('\n', start), proc_self_cgroup.size());
    const std::string_view line = proc_self_cgroup.substr(start, end - start);
    // The result views the argument's text, which must outlive it.
    if (line.starts_with(kUnified)) return line.substr(kUnified.size());
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> FieldValue(std::string_view text, std::string_view key,
                                        std::uint64_t unit) {
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with(key) || line.size() == key.size()) continue;
    line.remove_prefix(key.size());
    // The key must end here: "inactive" does not match a line "inactive_file 5".
    if (line[0] != ':' && line[0] != ' ') continue;
    line.remove_prefix(std::min(line.find_first_not_of(": "), line.size()));
    std::uint64_t value = 0;
    // Parsing stops at the first non-digit, so "16384 kB" yields 16384.
    const auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (ec != std::errc() || ptr == line.data()) return std::nullopt;
    return value * unit;
  }
  return std::nullopt;
}

namespace {

std::optional<std::string> contentOf(const std::string& path) {
  auto text = readFile(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// The number a cgroup file holds; none for "max" or a file that cannot be read.
std::optional<std::uint64_t> numberIn(const std::string& path) {
  const std::optional<std::string> text = contentOf(path);
  if (!text) return std::nullopt;
  std::uint64_t value = 0;
  const auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || ptr == text->data()) return std::nullopt;
  return value;
}

}  // namespace

MemoryFigures ReadMemoryFigures() {
  MemoryFigures figures;
  if (const std::optional<std::string> meminfo = contentOf("/proc/meminfo")) {
    figures.mem_available = FieldValue(*meminfo, "MemAvailable", 1024);  // given in kB
  }
  const std::optional<std::string> own = contentOf("/proc/self/cgroup");
  const std::optional<std::string_view> path = own ? CgroupPath(*own) : std::nullopt;
  if (!path) return figures;
  // Only cgroups with a memory controller have the files; the root has none.
  const std::string root = "/sys/fs/cgroup";
  // For "/a/b" this visits the root plus "/a/b", then plus "/a", then the root itself; a level
  // without memory.current is skipped and the climb goes on.
  for (std::string dir = root + std::string(*path);;) {
    while (dir.size() > root.size() && dir.back() == '/') dir.pop_back();
    if (const std::optional<std::uint64_t> current = numberIn(dir + "/memory.current")) {
      MemoryFigures::Cgroup c;
      c.max = numberIn(dir + "/memory.max");
      c.current = *current;
      const std::optional<std::string> stat = contentOf(dir + "/memory.stat");
      // Without the statistic no cache is deducted, which makes the room smaller, not larger.
      c.inactive_file = stat ? FieldValue(*stat, "inactive_file").value_or(0) : 0;
      figures.cgroups.push_back(c);
    }
    if (dir.size() <= root.size()) break;
    dir.erase(dir.rfind('/'));
  }
  return figures;
}

}  // namespace corvane::runner
