#pragma once

// The script that turns the loaded document into Page text. The scrapers' markers are
// written for an Internet Explorer-style serialisation ("<LI class=g>", "id=resultStats>"),
// which Chromium's own innerHTML does not give.
//
// Over the children of document.documentElement:
// - element names in upper case; void elements (BR, IMG, INPUT, META, ...) have no end tag;
// - attributes in document order, names as the DOM gives them, one blank before each;
//   a value made only of A-Z a-z 0-9 - _ . (and not empty) is written bare, any other value
//   in double quotes with & as &amp; and " as &quot;;
// - text with &, <, > and U+00A0 as &amp; &lt; &gt; &nbsp;, except inside SCRIPT, STYLE
//   and the other raw-text elements, whose text stands as it is;
// - comments as <!--...-->.
// The script evaluates to that text, or to null when the document has no element.

#include <QString>

namespace veltrane {

const QString& PageSerialiserScript();

} // namespace veltrane
