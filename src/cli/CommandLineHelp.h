// CommandLineHelp.h: help text that fits the terminal, and the nearest name for a
// mistyped subcommand or option.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sablewick::cli {

/// CLI11's help layout with every line wrapped at word boundaries to `width` cells
/// (continuation lines indented as the text they continue), and an option whose name
/// fills the left column given its description on the next line.
class WrappingFormatter : public CLI::Formatter {
  public:
    explicit WrappingFormatter(std::size_t width);
    std::string make_option(const CLI::Option* option, bool isPositional) const override;
    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override;

  private:
    std::size_t m_width;
};

/// The width help is wrapped to: standard output's terminal (or COLUMNS), else 80;
/// never under 40.
std::size_t helpWidth();

/// `text` with each line longer than `width` cells broken at spaces; a continuation
/// line is indented as far as the text it continues (an option's description, a
/// list item). A word longer than the room is left whole.
std::string wrappedText(std::string_view text, std::size_t width, std::size_t descriptionColumn);

/// The candidate nearest to `word` by edit distance (a swap of two neighbours counts
/// one edit), when it is close enough to be a slip: at most one edit in a short name,
/// two in a longer one. A name `word` starts or ends is near too.
std::optional<std::string> nearestName(std::string_view word,
                                       const std::vector<std::string>& candidates);

}  // namespace sablewick::cli
