/*
 * Keeps projects, the alerts their runs raised and an outbox of deliveries in the history
 * database. AddAlerts writes an alert together with an outbox row for each channel; a sender takes
 * pending rows with ClaimUnsent, gets them grouped into batches, and reports back with MarkSent or
 * MarkFailed. A delivery is pending as long as its sent column is NULL, and both marks clear the
 * claim on it. Writes that take several statements run in one transaction, so that an alert and
 * its deliveries, or a project and what hangs on it, change together.
 */
#include "store/ProjectStore.h"

#include "store/HistoryConnection.h"
#include "store/HistoryRows.h"
#include "store/HistorySchema.h"

#include <QDateTime>

#include <map>

namespace veltrane {

namespace {

// Whole seconds in UTC, ending in Z, so that comparing two such texts in SQL orders them by time.
QString NowUtc() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// Expects the query to stand on a row with name, site and definition in that order. It throws
// where the definition does not parse, so the optional it returns holds a project and All can
// dereference it unchecked.
std::optional<Project> ReadProject(const QSqlQuery& query, const std::string& location) {
    const std::string name = TextOfValue(query.value(0));
    std::optional<Project> project =
        ProjectFromDefinition(name, TextOfValue(query.value(1)), TextOfValue(query.value(2)));
    if (!project)
        throw HistoryError("history " + location + ": the project " + name +
                           " has a definition this program cannot read; it was left as it is");
    return project;
}

// The leading 0 keeps the list from being empty, as NOT IN () is a syntax error in PostgreSQL.
// Channels with the codes 3 and 5 give "0, 3, 5"; no channels give "0". The list goes into the SQL
// text itself, which is fit for these numeric codes but would not be for text a user typed.
QString ChannelList(const std::vector<AlertChannel>& channels) {
    QString list = QStringLiteral("0");
    for (const AlertChannel& channel : channels)
        list += QStringLiteral(", %1").arg(AlertChannelCode(channel.kind));
    return list;
}

} // namespace

ProjectStore::ProjectStore(HistoryStore& history) : history_(history) {
    history_.Connection(); // a store of an earlier schema has no projects: refused here
}

void ProjectStore::Add(const Project& project) {
    const HistoryConnection& db = history_.Connection();
    db.InTransaction([&] {
        // Looked up first for the sake of a message that tells the user what to do; the insert has
        // not run yet, so the existing project stays as it was.
        if (db.Scalar(QStringLiteral("SELECT count(*) FROM history_projects WHERE name = :name"),
                      {{":name", StoredValue(project.name)}}) > 0)
            throw HistoryError("a project called " + project.name + " exists already in " + db.location +
                               " ('project edit' changes it)");
        // The schedule is stored twice, in its own column and inside the definition. ReadProject
        // takes it from the definition, so a change to the column alone would not reach a Project.
        db.Run(QStringLiteral("INSERT INTO history_projects (name, site, schedule, definition, created, changed) "
                              "VALUES (:name, :site, :schedule, :definition, :now, :now2)"),
               {{":name", StoredValue(project.name)},
                {":site", StoredValue(project.site)},
                {":schedule", Q(ScheduleText(project.schedule))},
                {":definition", StoredValue(ProjectDefinitionJson(project))},
                {":now", NowUtc()},
                {":now2", NowUtc()}},
               "adding a project");
    });
}

bool ProjectStore::Update(const Project& project) {
    const HistoryConnection& db = history_.Connection();
    bool found = false;
    db.InTransaction([&] {
        found = db.Scalar(QStringLiteral("SELECT count(*) FROM history_projects WHERE name = :name"),
                          {{":name", StoredValue(project.name)}}) > 0;
        if (!found) return;
        // The claim columns and next_due are not touched, so a monitor that is running the project
        // keeps its lease through an edit, and next_due stays as it was until Release writes it.
        db.Run(QStringLiteral("UPDATE history_projects SET site = :site, schedule = :schedule, definition = "
                              ":definition, changed = :now WHERE name = :name"),
               {{":site", StoredValue(project.site)},
                {":schedule", Q(ScheduleText(project.schedule))},
                {":definition", StoredValue(ProjectDefinitionJson(project))},
                {":now", NowUtc()},
                {":name", StoredValue(project.name)}},
               "changing a project");
        // Deliveries still pending for a channel the project no longer has would otherwise stay in
        // the outbox. Rows already sent, and the alerts themselves, are kept.
        db.Run(QStringLiteral("DELETE FROM history_outbox WHERE sent IS NULL AND channel NOT IN (%1) AND alert IN "
                              "(SELECT id FROM history_alerts WHERE project = :name)")
                   .arg(ChannelList(ChannelsOf(project))),
               {{":name", StoredValue(project.name)}}, "dropping alerts of a channel that went");
    });
    return found;
}

std::optional<Project> ProjectStore::Find(const std::string& name) const {
    const HistoryConnection& db = history_.Connection();
    QSqlQuery query = db.Run(QStringLiteral("SELECT name, site, definition FROM history_projects WHERE name = :name"),
                             {{":name", StoredValue(name)}}, "reading a project");
    // Empty means that there is no such project; one that exists but cannot be read throws from
    // ReadProject instead, so the two cases are not confused.
    if (!query.next()) return std::nullopt;
    std::optional<Project> project = ReadProject(query, db.location);
    query.finish();
    return project;
}

std::vector<Project> ProjectStore::All() const {
    const HistoryConnection& db = history_.Connection();
    QSqlQuery query = db.Run(QStringLiteral("SELECT name, site, definition FROM history_projects ORDER BY name"), {},
                             "listing projects");
    std::vector<Project> projects;
    while (query.next())
        projects.push_back(*ReadProject(query, db.location));
    return projects;
}

bool ProjectStore::Remove(const std::string& name) {
    const HistoryConnection& db = history_.Connection();
    bool found = false;
    db.InTransaction([&] {
        const std::vector<Binding> named = {{":name", StoredValue(name)}};
        found = db.Scalar(QStringLiteral("SELECT count(*) FROM history_projects WHERE name = :name"), named) > 0;
        // The outbox has no project column and finds its rows through history_alerts, so it has to
        // be emptied first: with the alerts gone the subquery would match nothing and the
        // deliveries would be left behind. The project's runs are not deleted here.
        db.Run(QStringLiteral("DELETE FROM history_outbox WHERE alert IN (SELECT id FROM history_alerts WHERE project "
                              "= :name)"),
               named, "removing a project's outbox");
        db.Run(QStringLiteral("DELETE FROM history_alerts WHERE project = :name"), named,
               "removing a project's alerts");
        db.Run(QStringLiteral("DELETE FROM history_report_mail WHERE project = :name"), named,
               "removing a project's report mail");
        db.Run(QStringLiteral("DELETE FROM history_projects WHERE name = :name"), named, "removing a project");
    });
    return found;
}

std::unique_ptr<HistoryStore> OpenHistoryOfProjects(const std::string& location) {
    // Opened for reading first, just to learn the schema version. If the program's version were 5,
    // a store at 5 or 6 would be returned as it is, and so would one that reports 0 or less; a
    // store at 3 would go on to be opened for writing.
    auto store = std::make_unique<HistoryStore>(location, HistoryAccess::Read);
    const int onDisk = store->SchemaOnDisk();
    if (onDisk <= 0 || onDisk >= HistoryStore::SchemaVersion()) return store;
    // Lets go of the reading store before the same location is opened again, so that the two are
    // not open side by side.
    store.reset();
    try {
        return std::make_unique<HistoryStore>(location, HistoryAccess::Write);
    } catch (const HistoryError&) {
        // A store that cannot be opened for writing is still handed back for reading. Its schema
        // is then still the older one, which the ProjectStore constructor refuses.
        return std::make_unique<HistoryStore>(location, HistoryAccess::Read);
    }
}

std::optional<RunRecord> ProjectStore::NewestRun(const std::string& project, std::optional<bool> links) const {
    // Runs come newest first, so the front one is the answer, whatever its state. An empty links
    // takes runs of both groups and rank runs too.
    const std::vector<RunRecord> runs = history_.Runs({links, {}, project});
    if (runs.empty()) return std::nullopt;
    return runs.front();
}

std::optional<RunRecord> ProjectStore::PreviousCompleteRun(const std::string& project, RunKind kind,
                                                           long long before) const {
    RunFilter filter;
    filter.project = project;
    if (kind != RunKind::Rank) filter.links = IsLinkRun(kind); // rank runs are in neither group
    // The filter narrows by group at most, so the kind is compared again for each run. Newest
    // first makes the first match the latest one, and before is exclusive: with before at 12 and
    // runs 14, 12, 9 (incomplete) and 7 (complete) of the kind, the answer is 7.
    for (const RunRecord& run : history_.Runs(filter))
        if (run.id < before && run.kind == kind && run.state == RunState::Complete) return run;
    return std::nullopt;
}

void ProjectStore::AddAlerts(const AlertBatch& batch, const std::vector<AlertChannelKind>& channels) {
    // A run that raised nothing opens no transaction.
    if (batch.alerts.empty()) return;
    const HistoryConnection& db = history_.Connection();
    db.InTransaction([&] {
        for (const Alert& alert : batch.alerts) {
            // RETURNING hands back the new id from the insert itself, which the outbox rows below
            // need. A previousRun of 0 or less means none and is stored as NULL; UnsentOf and
            // Alerts turn it back into 0.
            QSqlQuery query = db.Run(
                QStringLiteral("INSERT INTO history_alerts (project, run, previous_run, rule, subject, old_value, "
                               "new_value, raised) VALUES (:project, :run, :previous, :rule, :subject, :old, :new, "
                               ":now) RETURNING id"),
                {{":project", StoredValue(batch.project)},
                 {":run", batch.run},
                 {":previous", batch.previousRun > 0 ? QVariant(batch.previousRun) : NullInt()},
                 {":rule", AlertRuleCode(alert.rule)},
                 {":subject", RowTextValue(alert.subject)},
                 {":old", RowTextValue(alert.oldValue)},
                 {":new", RowTextValue(alert.newValue)},
                 {":now", NowUtc()}},
                "keeping an alert");
            if (!query.next()) throw HistoryError("history " + db.location + ": a new alert got no id");
            const long long id = query.value(0).toLongLong();
            query.finish();
            // Three alerts and two channels make three alert rows and six outbox rows, each with
            // its own attempts and error. With no channels the alerts are still kept and listed,
            // but there is nothing to send.
            for (AlertChannelKind channel : channels)
                db.Run(QStringLiteral("INSERT INTO history_outbox (alert, channel) VALUES (:alert, :channel)"),
                       {{":alert", id}, {":channel", AlertChannelCode(channel)}}, "putting an alert in the outbox");
        }
    });
}

std::vector<UnsentBatch> ProjectStore::Unsent(const std::string& project) const {
    // The empty claimer switches off the filter on claimed_by, so this shows the pending rows
    // whoever holds them, and claims none.
    return UnsentOf(project, {});
}

std::vector<UnsentBatch> ProjectStore::ClaimUnsent(const std::string& project, const std::string& claimer,
                                                   int leaseSeconds) {
    const HistoryConnection& db = history_.Connection();
    // Taken once, so that the test for lapsed leases and the new lease's end count from the same
    // moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    db.InTransaction([&] {
        // The rows are locked as they are read; rows another sender is claiming are passed over.
        QSqlQuery query = db.Run(
            QStringLiteral("SELECT o.alert, o.channel FROM history_outbox o JOIN history_alerts a ON a.id = o.alert "
                           "WHERE a.project = :project AND o.sent IS NULL AND (o.claimed_until IS NULL OR "
                           "o.claimed_until < :now)%1")
                .arg(db.postgres ? QStringLiteral(" FOR UPDATE OF o SKIP LOCKED") : QString()),
            {{":project", StoredValue(project)}, {":now", now.toString(Qt::ISODate)}}, "claiming the outbox");
        // The keys are gathered and the query finished before the updates start, so the rows are
        // not changed while they are still being read. On PostgreSQL the lock covers the outbox
        // rows alone (OF o), not the alerts joined to them.
        std::vector<std::pair<long long, long long>> rows;
        while (query.next())
            rows.emplace_back(query.value(0).toLongLong(), query.value(1).toLongLong());
        query.finish();
        for (const auto& [alert, channel] : rows)
            db.Run(QStringLiteral("UPDATE history_outbox SET claimed_by = :me, claimed_until = :until WHERE alert = "
                                  ":alert AND channel = :channel"),
                   {{":me", StoredValue(claimer)},
                    {":until", now.addSecs(leaseSeconds).toString(Qt::ISODate)},
                    {":alert", alert},
                    {":channel", channel}},
                   "claiming the outbox");
    });
    // Reads back by claimer name, not from the keys gathered above, so rows this claimer took in
    // an earlier call and has not marked yet come along too.
    return UnsentOf(project, claimer);
}

std::vector<UnsentBatch> ProjectStore::UnsentOf(const std::string& project, const std::string& claimer) const {
    const HistoryConnection& db = history_.Connection();
    // Needed just for the site; if the project is not there the batches still come, with an empty
    // site.
    const std::optional<Project> found = Find(project);
    // The order is what makes the grouping below work, since a row is compared with the last batch
    // alone. Rows with (channel, run) of (1,7), (1,7), (1,8) and (2,7) give three batches, the
    // first with two alerts; unordered rows would split a batch in pieces.
    QSqlQuery query = db.Run(
        QStringLiteral("SELECT o.channel, a.run, a.previous_run, a.id, a.rule, a.subject, a.old_value, a.new_value "
                       "FROM history_outbox o JOIN history_alerts a ON a.id = o.alert WHERE a.project = :project AND "
                       "o.sent IS NULL%1 ORDER BY o.channel, a.run, a.id")
            .arg(claimer.empty() ? QString() : QStringLiteral(" AND o.claimed_by = :me")),
        claimer.empty() ? std::vector<Binding>{{":project", StoredValue(project)}}
                        : std::vector<Binding>{{":project", StoredValue(project)}, {":me", StoredValue(claimer)}},
        "reading the outbox");
    std::vector<UnsentBatch> batches;
    while (query.next()) {
        const auto channel = AlertChannelOfCode(query.value(0).toLongLong());
        const auto rule = AlertRuleOfCode(query.value(4).toLongLong());
        if (!channel || !rule) continue; // written by a newer program: left for it
        const long long run = query.value(1).toLongLong();
        if (batches.empty() || batches.back().channel != *channel || batches.back().batch.run != run) {
            UnsentBatch next;
            next.channel = *channel;
            next.batch.project = project;
            next.batch.site = found ? found->site : std::string();
            next.batch.run = run;
            // Taken from the batch's first row: the alerts of one run are expected to share the
            // run they were compared with.
            next.batch.previousRun = query.value(2).isNull() ? 0 : query.value(2).toLongLong();
            batches.push_back(std::move(next));
        }
        // The ids and the alerts grow in step, so the same index in both lists means the same
        // alert. The ids are what MarkSent and MarkFailed go by.
        batches.back().alertIds.push_back(query.value(3).toLongLong());
        batches.back().batch.alerts.push_back(
            {*rule, TextOfValue(query.value(5)), TextOfValue(query.value(6)), TextOfValue(query.value(7))});
    }
    return batches;
}

void ProjectStore::MarkSent(const UnsentBatch& batch) {
    const HistoryConnection& db = history_.Connection();
    // A batch is marked as a whole. Setting sent takes its rows out of the queries for pending
    // deliveries, and the successful attempt is counted as well: two failures and then a success
    // leave attempts at 3 and last_error NULL.
    db.InTransaction([&] {
        for (long long id : batch.alertIds)
            db.Run(
                QStringLiteral("UPDATE history_outbox SET sent = :now, attempts = attempts + 1, last_error = NULL, "
                               "claimed_by = NULL, claimed_until = NULL WHERE alert = :alert AND channel = :channel"),
                {{":now", NowUtc()}, {":alert", id}, {":channel", AlertChannelCode(batch.channel)}},
                "marking an alert sent");
    });
}

void ProjectStore::MarkFailed(const UnsentBatch& batch, const std::string& error) {
    const HistoryConnection& db = history_.Connection();
    // The rows stay pending because sent is left alone, and clearing the claim lets the next
    // ClaimUnsent take them at once instead of waiting for the lease to lapse. Attempts are
    // counted, but the count does not stop further tries here.
    db.InTransaction([&] {
        for (long long id : batch.alertIds)
            db.Run(
                QStringLiteral("UPDATE history_outbox SET attempts = attempts + 1, last_error = :error, "
                               "claimed_by = NULL, claimed_until = NULL WHERE alert = :alert AND channel = :channel"),
                {{":error", StoredValue(error)}, {":alert", id}, {":channel", AlertChannelCode(batch.channel)}},
                "keeping a failed delivery");
    });
}

long long ProjectStore::AlertCount(const std::string& project) const {
    return history_.Connection().Scalar(QStringLiteral("SELECT count(*) FROM history_alerts WHERE project = :project"),
                                        {{":project", StoredValue(project)}});
}

// Counts deliveries, not alerts: one alert still pending on two channels counts as 2. Rows under a
// claim are included, and so are those with a channel or rule code that UnsentOf skips.
long long ProjectStore::UnsentCount(const std::string& project) const {
    return history_.Connection().Scalar(
        QStringLiteral("SELECT count(*) FROM history_outbox o JOIN history_alerts a ON a.id = o.alert WHERE "
                       "a.project = :project AND o.sent IS NULL"),
        {{":project", StoredValue(project)}});
}

// Newest first by id. The limit is applied by the database before unknown rules are skipped, so
// fewer than limit alerts can come back although older ones exist.
std::vector<StoredAlert> ProjectStore::Alerts(const std::string& project, int limit) const {
    QSqlQuery query = history_.Connection().Run(
        QStringLiteral("SELECT id, run, previous_run, rule, subject, old_value, new_value, raised FROM history_alerts "
                       "WHERE project = :project ORDER BY id DESC LIMIT :limit"),
        {{":project", StoredValue(project)}, {":limit", limit}}, "reading the alerts");
    std::vector<StoredAlert> alerts;
    while (query.next()) {
        const auto rule = AlertRuleOfCode(query.value(3).toLongLong());
        if (!rule) continue; // written by a newer program
        StoredAlert stored;
        stored.id = query.value(0).toLongLong();
        stored.run = query.value(1).toLongLong();
        stored.previousRun = query.value(2).isNull() ? 0 : query.value(2).toLongLong();
        stored.alert = {*rule, TextOfValue(query.value(4)), TextOfValue(query.value(5)), TextOfValue(query.value(6))};
        stored.raised = TextOfValue(query.value(7));
        alerts.push_back(std::move(stored));
    }
    return alerts;
}

// Gives the text Release last wrote and works nothing out from the schedule, so after an edit it
// can lag behind until the next release. Empty when there is no such project.
std::string ProjectStore::NextDue(const std::string& project) const {
    QSqlQuery query =
        history_.Connection().Run(QStringLiteral("SELECT next_due FROM history_projects WHERE name = :name"),
                                  {{":name", StoredValue(project)}}, "reading when a project is due");
    return query.next() ? TextOfValue(query.value(0)) : std::string();
}

// Empty when no period has been kept for the project, as before its first report or once Remove
// has cleared it.
std::string ProjectStore::LastReportPeriod(const std::string& project) const {
    const QVariant value = history_.Connection().Value(
        QStringLiteral("SELECT period_start FROM history_report_mail WHERE project = :name"),
        {{":name", StoredValue(project)}});
    return value.isValid() ? TextOfValue(value) : std::string();
}

void ProjectStore::SetLastReportPeriod(const std::string& project, const std::string& periodStart) {
    const HistoryConnection& db = history_.Connection();
    const std::vector<Binding> named = {{":name", StoredValue(project)}};
    // Deleting and then inserting leaves one row for the project whether or not it had one before.
    // Both stand in one transaction, so that a failed insert does not lose the old period.
    db.InTransaction([&] {
        db.Run(QStringLiteral("DELETE FROM history_report_mail WHERE project = :name"), named,
               "replacing a project's report period");
        db.Run(QStringLiteral("INSERT INTO history_report_mail (project, period_start, sent) VALUES (:name, :period, "
                              ":now)"),
               {{":name", StoredValue(project)}, {":period", Q(periodStart)}, {":now", NowUtc()}},
               "keeping a project's report period");
    });
}

} // namespace veltrane
