/*
 * Loads the French and English texts from compiled-in JSON and answers lookups by key, with
 * placeholder filling and plural selection. Each language is parsed on first use into an immutable
 * table held for the life of the process, and an AppLocalizations value is just a shared pointer
 * to one of them. Plural lookups first choose a form from the count and the table's language, then
 * go through the same substitution as plain texts. The free functions at the end map document
 * types and status codes to labels of the set they are given.
 */
#include "core/l10n/app_localizations.h"

#include "core/langue_active.h"
#include "core/zelvan_exception.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvan {

// Built once by loadTable and then reached only through pointers to const, so the copies of a set
// can share it without copying texts.
struct AppLocalizations::Table {
    struct Entry {
        QString text; // plain text and texts with placeholders
        bool plural = false;
        // Unset when the file gives no zero form, which is distinct from a zero form that is
        // present but empty: only the unset case falls back to the language's own rule for 0.
        std::optional<QString> zero; // plural forms
        QString one;
        QString other;
    };
    QString localeName;
    // Kept beside the hash because QHash iterates in no meaningful order, while keys() must return
    // the file's order.
    QStringList keys;
    QHash<QString, Entry> entries;
};

namespace {

QString fromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::shared_ptr<const AppLocalizations::Table> loadTable(const QString& localeName) {
    auto table = std::make_shared<AppLocalizations::Table>();
    table->localeName = localeName;
    QFile file(QStringLiteral(":/l10n/app_%1.json").arg(localeName));
    if (!file.open(QIODevice::ReadOnly)) {
        // The files are compiled in; missing ones mean a broken build, not a user error.
        qFatal("Missing localisation resource %s", qPrintable(file.fileName()));
    }
    const QByteArray bytes = file.readAll();
    // The ordered variant keeps members as they appear in the file; the default nlohmann type
    // would sort them by key. Malformed text throws here.
    const auto json = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size());
    for (const auto& [key, value] : json.items()) {
        AppLocalizations::Table::Entry entry;
        if (value.is_string()) {
            entry.text = fromUtf8(value.get<std::string>());
        } else {
            // Anything that is not a string is read as a plural object. "one" and "other" are
            // required, since at() throws when a member is missing; "zero" is optional.
            entry.plural = true;
            if (value.contains("zero")) {
                entry.zero = fromUtf8(value.at("zero").get<std::string>());
            }
            entry.one = fromUtf8(value.at("one").get<std::string>());
            entry.other = fromUtf8(value.at("other").get<std::string>());
        }
        const QString k = fromUtf8(key);
        table->keys << k;
        table->entries.insert(k, entry);
    }
    return table;
}

// The function-local static is initialised on the first call, even with concurrent callers, and
// later calls return the same pointer. isFrench() relies on that identity.
const std::shared_ptr<const AppLocalizations::Table>& frenchTable() {
    static const auto table = loadTable(QStringLiteral("fr"));
    return table;
}

const std::shared_ptr<const AppLocalizations::Table>& englishTable() {
    static const auto table = loadTable(QStringLiteral("en"));
    return table;
}

// One pass over the text, so that a value containing "{...}" is inserted unchanged.
QString substitute(const QString& text, const AppLocalizations::Arguments& arguments) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) == QLatin1Char('{')) {
            const qsizetype end = text.indexOf(QLatin1Char('}'), i + 1);
            // indexOf gives -1 when no brace closes, so the test fails and the "{" is copied as
            // ordinary text. An unknown name also copies just the "{" and resumes at the next
            // character, so a later mark is still found: "{a {n}}" with n = 5 gives "{a 5}".
            if (end > i) {
                const QStringView name = QStringView(text).mid(i + 1, end - i - 1);
                auto it = std::find_if(arguments.begin(), arguments.end(),
                                       [&](const auto& a) { return QStringView(a.first) == name; });
                if (it != arguments.end()) {
                    out += it->second;
                    i = end + 1;
                    continue;
                }
            }
        }
        out += text.at(i);
        ++i;
    }
    return out;
}

// Adds each name once, in order of first appearance, to what the list already holds, so that
// several forms can be gathered into one list. It recognises only identifier-like names, whereas
// substitute() matches whatever text stands between the braces.
void collectPlaceholders(const QString& text, QStringList& names) {
    static const QRegularExpression mark(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
    for (auto it = mark.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!names.contains(name)) {
            names << name;
        }
    }
}

} // namespace

bool AppLocalizations::isSupported(const QLocale& locale) {
    return locale.language() == QLocale::English || locale.language() == QLocale::French;
}

AppLocalizations AppLocalizations::lookup(const QLocale& locale) {
    switch (locale.language()) {
    case QLocale::English:
        return en();
    case QLocale::French:
        return fr();
    default:
        break;
    }
    throw ArgumentError(QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                                       "The supported locales are: en, fr.")
                            .arg(locale.name()));
}

AppLocalizations AppLocalizations::fr() {
    return AppLocalizations(frenchTable());
}

AppLocalizations AppLocalizations::en() {
    return AppLocalizations(englishTable());
}

// The comparison is exact and case-sensitive: "EN" or "en_US" gives French here, although lookup()
// would resolve the locale "en_US" to English.
AppLocalizations AppLocalizations::of(const QString& langue) {
    return langue == QLatin1String("en") ? en() : fr();
}

AppLocalizations AppLocalizations::current() {
    return of(LangueActive::code());
}

AppLocalizations documentL10n() {
    return AppLocalizations::current();
}

QString AppLocalizations::localeName() const {
    return m_table->localeName;
}

// Compares table addresses, not names. Asking an English set therefore loads the French table too
// if nothing has used it yet.
bool AppLocalizations::isFrench() const {
    return m_table == frenchTable();
}

bool AppLocalizations::contains(const QString& key) const {
    return m_table->entries.contains(key);
}

QString AppLocalizations::text(const QString& key) const {
    const auto it = m_table->entries.constFind(key);
    if (it == m_table->entries.constEnd()) {
        return key;
    }
    // A plural text read without a count gives its "other" form, with any "{count}" mark still in
    // place.
    return it->plural ? it->other : it->text;
}

QString AppLocalizations::format(const QString& key, const Arguments& arguments) const {
    return substitute(text(key), arguments);
}

QString AppLocalizations::pluralForm(int count, bool withZeroForm) const {
    // The zero form wins in both languages when it exists. Without it, 0 takes "one" in French and
    // "other" in English. Negative counts take "other", -1 included.
    if (count == 0 && withZeroForm) {
        return QStringLiteral("zero");
    }
    if (count == 1) {
        return QStringLiteral("one");
    }
    if (localeName() == QLatin1String("fr") && count == 0) {
        return QStringLiteral("one");
    }
    return QStringLiteral("other");
}

QString AppLocalizations::plural(const QString& key, int count, const Arguments& arguments) const {
    const auto it = m_table->entries.constFind(key);
    if (it == m_table->entries.constEnd()) {
        return key;
    }
    // A plain text asked for as a plural ignores the count: a "{count}" in it is filled only if
    // the caller passes that argument.
    if (!it->plural) {
        return substitute(it->text, arguments);
    }
    // "zero" comes back only if the form exists, so the dereference below never meets an empty
    // optional.
    const QString form = pluralForm(count, it->zero.has_value());
    const QString& chosen = form == QLatin1String("zero")  ? *it->zero
                            : form == QLatin1String("one") ? it->one
                                                           : it->other;
    Arguments all = arguments;
    // substitute() takes the first argument whose name matches, so putting the count in front
    // makes it win over a caller's own "count".
    all.prepend({QStringLiteral("count"), QString::number(count)});
    return substitute(chosen, all);
}

QStringList AppLocalizations::keys() const {
    return m_table->keys;
}

QStringList AppLocalizations::placeholders(const QString& key) const {
    QStringList names;
    const auto it = m_table->entries.constFind(key);
    if (it != m_table->entries.constEnd()) {
        if (it->plural) {
            if (it->zero) {
                collectPlaceholders(*it->zero, names);
            }
            collectPlaceholders(it->one, names);
            collectPlaceholders(it->other, names);
        } else {
            collectPlaceholders(it->text, names);
        }
    }
    // Sorting makes the result independent of where names stand in the text or its forms, so lists
    // from two languages can be compared directly. An unknown key gives an empty list.
    names.sort();
    return names;
}

bool AppLocalizations::isPlural(const QString& key) const {
    const auto it = m_table->entries.constFind(key);
    return it != m_table->entries.constEnd() && it->plural;
}

bool AppLocalizations::hasZeroForm(const QString& key) const {
    const auto it = m_table->entries.constFind(key);
    return it != m_table->entries.constEnd() && it->zero.has_value();
}

// The switch has no default, which lets compilers warn when an enumerator has no case. The empty
// string after it covers a value that matches none of the cases.
QString localizedCustomerDocumentType(TypeDocumentClient type, const AppLocalizations& l10n) {
    switch (type) {
    case TypeDocumentClient::facture:
        return l10n.customerDocumentTypeFacture();
    case TypeDocumentClient::proforma:
        return l10n.customerDocumentTypeProforma();
    case TypeDocumentClient::recuPaiement:
        return l10n.customerDocumentTypeRecuPaiement();
    case TypeDocumentClient::recuAcompte:
        return l10n.customerDocumentTypeRecuAcompte();
    case TypeDocumentClient::recuCreance:
        return l10n.customerDocumentTypeRecuCreance();
    case TypeDocumentClient::releveCompte:
        return l10n.customerDocumentTypeReleveCompte();
    case TypeDocumentClient::bonLivraison:
        return l10n.customerDocumentTypeBonLivraison();
    case TypeDocumentClient::bonCommande:
        return l10n.customerDocumentTypeBonCommande();
    }
    return {};
}

QString localizedCustomerDocumentStatus(const QString& statut, const AppLocalizations& l10n) {
    struct Label {
        const char* code;
        QString (AppLocalizations::*label)() const;
    };
    // Holds member-function pointers rather than texts, so this static table serves both
    // languages: the label is fetched from l10n at each call. Codes match exactly, including case,
    // so "livre" is returned as it came while "LIVRE" gets its label.
    static const Label labels[] = {
        {"BROUILLON", &AppLocalizations::customerDocumentStatusBrouillon},
        {"VALIDE", &AppLocalizations::customerDocumentStatusValide},
        {"ENVOYE", &AppLocalizations::customerDocumentStatusEnvoye},
        {"ACCEPTE", &AppLocalizations::customerDocumentStatusAccepte},
        {"REFUSE", &AppLocalizations::customerDocumentStatusRefuse},
        {"EXPIRE", &AppLocalizations::customerDocumentStatusExpire},
        {"CONVERTI", &AppLocalizations::customerDocumentStatusConverti},
        {"PREPARE", &AppLocalizations::customerDocumentStatusPrepare},
        {"PARTIELLEMENT_LIVRE", &AppLocalizations::customerDocumentStatusPartiellementLivre},
        {"LIVRE", &AppLocalizations::customerDocumentStatusLivre},
        {"ANNULE", &AppLocalizations::customerDocumentStatusAnnule},
    };
    for (const Label& l : labels) {
        if (statut == QLatin1String(l.code)) {
            return (l10n.*(l.label))();
        }
    }
    return statut;
}

} // namespace zelvan
