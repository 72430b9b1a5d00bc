#pragma once

// When a project's schedule last came round, and when it next will. A project is due when it
// has no complete run since the last time: so a pass that comes late (the machine was off)
// runs it once, and passes that come often run it once per time.

#include "core/Project.h"

#include <ctime>
#include <optional>
#include <string>

namespace veltrane {

// The schedule's newest time at or before now; none for a project without a schedule.
// Nh: the whole multiples of N hours since 1970-01-01 00:00 UTC, the same on every machine
// and unmoved by a change of summer time. daily@HH:MM and weekly@DAY@HH:MM: the clock time
// in the local time zone (TZ). On the day summer time starts, a time the clock skips counts
// as the same time after the change (02:30 as 03:30); on the day it ends, a time the clock
// shows twice counts at its first showing.
std::optional<std::time_t> LastScheduleTime(const ProjectSchedule& schedule, std::time_t now);
// The first time after now.
std::optional<std::time_t> NextScheduleTime(const ProjectSchedule& schedule, std::time_t now);

// "2026-12-07T09:30:00Z" and back; none for a text of another form.
std::string IsoUtc(std::time_t time);
std::optional<std::time_t> TimeOfIsoUtc(const std::string& text);

} // namespace veltrane
