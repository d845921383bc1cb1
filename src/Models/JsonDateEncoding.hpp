#pragma once

namespace tilio {

// How a document writes the dates of its records: the layout file as a JSON
// number of seconds since 2001-01-01 00:00:00 UTC (fraction kept), the backup
// document as ISO 8601 text in UTC with whole seconds ("2026-12-14T13:53:57Z").
enum class JsonDateEncoding { secondsSinceReferenceDate, iso8601 };

}  // namespace tilio
