#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvan {

// One guided procedure the assistant explains: its French title, key phrases and steps,
// the right a user needs to be shown it, and for some the module page it offers to open.
struct AssistantZelvanProcedure {
    QString id; // "module.action", unique
    QString title;
    // Two procedures of one module are never offered as alternatives to each other.
    QString module;
    QStringList keywords;
    QStringList steps;
    QString permission;
    std::optional<QString> navigationTarget;
    std::optional<QString> navigationLabel; // French, present exactly with a target
};

// The 55 procedures, in the order that breaks ties when two rank alike. Built once; the
// titles, steps and labels are the French texts of the localisation files.
const QList<AssistantZelvanProcedure>& assistantZelvanProcedures();

} // namespace zelvan
