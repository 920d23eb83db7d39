/*
 * Resolves the texts shown for a catalogue procedure from localisation keys derived from its id.
 * The overloads that take a set do the work; those without one hand them documentL10n(). Each text
 * goes through the same chain of set, French set and the procedure's own field, so a missing
 * translation still gives readable text.
 */
#include "assistant/assistant_procedure_l10n.h"

#include "core/l10n/app_localizations.h"

namespace zelvan {

namespace {

// The set's text, else the French one, else what the procedure itself holds: a key name
// never reaches the screen.
QString procedureL10nTexte(const AppLocalizations& l10n, const QString& cle, const QString& repli) {
    if (l10n.contains(cle)) {
        return l10n.text(cle);
    }
    // A set that is already French was searched just above, so the French set is fetched for the
    // other languages only.
    if (!l10n.isFrench()) {
        const AppLocalizations francais = AppLocalizations::fr();
        if (francais.contains(cle)) {
            return francais.text(cle);
        }
    }
    return repli;
}

} // namespace

// A separator is dropped and raises the next letter; the other letters keep their case, so
// "stock.inventaire" gives "assistantProcedureStockInventaire".
QString assistantProcedureKey(const QString& id) {
    QString cle = QStringLiteral("assistantProcedure");
    bool majuscule = true;
    for (const QChar c : id) {
        if (c == QLatin1Char('.') || c == QLatin1Char('_')) {
            majuscule = true;
            continue;
        }
        cle.append(majuscule ? c.toUpper() : c);
        majuscule = false;
    }
    return cle;
}

QString assistantProcedureTitle(const AssistantZelvanProcedure& procedure, const AppLocalizations& l10n) {
    return procedureL10nTexte(l10n, assistantProcedureKey(procedure.id) + QLatin1String("Title"),
                              procedure.title);
}

QStringList assistantProcedureSteps(const AssistantZelvanProcedure& procedure, const AppLocalizations& l10n) {
    const QString racine = assistantProcedureKey(procedure.id) + QLatin1String("Step");
    QStringList etapes;
    etapes.reserve(procedure.steps.size());
    for (qsizetype i = 0; i < procedure.steps.size(); ++i) {
        // Keys count from 1 and the list from 0. The procedure's own steps fix how many are
        // returned, whatever the set holds.
        etapes << procedureL10nTexte(l10n, racine + QString::number(i + 1), procedure.steps.at(i));
    }
    return etapes;
}

std::optional<QString> assistantProcedureNavigationLabel(const AssistantZelvanProcedure& procedure,
                                                         const AppLocalizations& l10n) {
    const QString cle = assistantProcedureKey(procedure.id) + QLatin1String("Label");
    // Looking for the key first keeps an absent label absent: without this test a procedure with
    // no label would return an empty string instead of nullopt.
    if (l10n.contains(cle) || AppLocalizations::fr().contains(cle)) {
        return procedureL10nTexte(l10n, cle, procedure.navigationLabel.value_or(QString()));
    }
    return procedure.navigationLabel;
}

QString assistantProcedureTitle(const AssistantZelvanProcedure& procedure) {
    return assistantProcedureTitle(procedure, documentL10n());
}

QStringList assistantProcedureSteps(const AssistantZelvanProcedure& procedure) {
    return assistantProcedureSteps(procedure, documentL10n());
}

std::optional<QString> assistantProcedureNavigationLabel(const AssistantZelvanProcedure& procedure) {
    return assistantProcedureNavigationLabel(procedure, documentL10n());
}

} // namespace zelvan
