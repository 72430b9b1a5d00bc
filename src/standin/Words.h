#pragma once

// Word lists and the names, titles and sentences built from them, so that stand-in pages
// read like the web of their day rather than like test data.

#include "standin/Hashing.h"

#include <string>
#include <string_view>
#include <vector>

namespace veltrane::standin {

// The lower-case ASCII letter and digit runs of a text: at most max words, each cut to 20.
std::vector<std::string> WordsOf(std::string_view text, std::size_t max = 4);

std::string Capitalised(std::string_view word);
std::string TitleCase(const std::vector<std::string>& words);
std::string Joined(const std::vector<std::string>& words, std::string_view separator);

// count distinct topic words ("garden", "flights", ...).
std::vector<std::string> TopicWords(Rng& rng, std::size_t count);

// A host label such as "cheap-flights-guide" or "mygardenblog": lower-case letters,
// digits and inner hyphens, at most 63 characters.
std::string SiteName(Rng& rng);
// The same, built around the given words ("garden-tools-depot" for {"garden", "tools"}).
std::string SiteNameAbout(Rng& rng, const std::vector<std::string>& words);

// The words of a host label: "cheap-flights-guide" gives {"cheap", "flights", "guide"}.
std::vector<std::string> NameWords(std::string_view label);

// A path segment such as "best-garden-tools-2009".
std::string Slug(Rng& rng, const std::vector<std::string>& words);
// A first path segment such as "blog" or "resources".
std::string_view Section(Rng& rng);

// One sentence of plain text (letters, digits, blanks and simple punctuation) about the words.
std::string Sentence(Rng& rng, const std::vector<std::string>& words);

} // namespace veltrane::standin
