#pragma once

#include "core/l10n/type_document_client.h"

#include <QLocale>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

namespace zelvan {

// The French or English text set. The texts live in two data files (app_fr.json and
// app_en.json, compiled in as resources); every text has one accessor below, generated
// from the French file, named after its key.
//
// A set is a cheap value: both languages are read once and shared.
class AppLocalizations {
public:
    using Arguments = QList<QPair<QString, QString>>;

    // The supported locales, in the order the root view declares them.
    static QStringList supportedLocales() { return {QStringLiteral("en"), QStringLiteral("fr")}; }
    // True exactly for a locale whose language is English or French, whatever its country.
    static bool isSupported(const QLocale& locale);
    // The set of the locale's language; ArgumentError for a language other than those two.
    static AppLocalizations lookup(const QLocale& locale);
    static AppLocalizations lookup(const QString& localeName) { return lookup(QLocale(localeName)); }

    static AppLocalizations fr();
    static AppLocalizations en();
    // The set of a language code ("en" gives English; anything else French, the
    // application's language when nothing else is known). Never fails.
    static AppLocalizations of(const QString& langue);
    // The set of the current language setting, read again at every call.
    static AppLocalizations current();

    // "fr" or "en": selects the plural rule.
    QString localeName() const;
    bool isFrench() const;

    // Keyed access, for code that reads texts by computed key (procedure steps). A key
    // that the set lacks gives the key itself, so a gap shows on screen instead of a blank.
    bool contains(const QString& key) const;
    QString text(const QString& key) const;
    // The text with each "{name}" replaced by its value, inserted unchanged.
    QString format(const QString& key, const Arguments& arguments) const;
    // The form of a plural text that `count` takes, with "{count}" and the arguments filled in.
    QString plural(const QString& key, int count, const Arguments& arguments = {}) const;
    // Every key of the set, in file order.
    QStringList keys() const;
    // The placeholder names of a text (all forms of a plural text), sorted.
    QStringList placeholders(const QString& key) const;
    // True when the text is a plural text; `hasZeroForm` when it has a zero form.
    bool isPlural(const QString& key) const;
    bool hasZeroForm(const QString& key) const;

    // The name of the plural form ("zero", "one", "other") that `count` takes in this
    // set's language for a text with or without a zero form.
    QString pluralForm(int count, bool withZeroForm) const;

#include "core/l10n/app_localizations_accessors.inc"

    struct Table;

private:
    explicit AppLocalizations(std::shared_ptr<const Table> table) : m_table(std::move(table)) {}

    std::shared_ptr<const Table> m_table;
};

// The set of a locale's language, whatever its country or script; ArgumentError for a
// language other than English and French.
inline AppLocalizations lookupAppLocalizations(const QLocale& locale) {
    return AppLocalizations::lookup(locale);
}

// The set for code that builds something outside a page (documents, tickets, exports,
// service messages): the current language setting, read again at every call.
AppLocalizations documentL10n();

// The label of a customer-document type or status code; a status code outside the
// known ones (and the empty text) is returned unchanged.
QString localizedCustomerDocumentType(TypeDocumentClient type, const AppLocalizations& l10n);
QString localizedCustomerDocumentStatus(const QString& statut, const AppLocalizations& l10n);

} // namespace zelvan
