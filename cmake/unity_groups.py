#!/usr/bin/env python3
"""Forms the unity batches of each target so that no batch holds two files that define the
same file-local name.

A file-local name (a function, constant, type or alias in an anonymous namespace, or a
`static` at namespace scope) is private to its file in a normal build, so two files may each
have their own `ouNull` or `kTolerance`; in a unity build the files of one batch become one
translation unit and such a pair no longer compiles. Rather than rename helpers whenever two
files meet in a batch, the batches are formed around them: files are taken in path order and
each joins the first batch that has room and none of its names.

Input (argv[1]): one line per source, "<target>\t<batch size>\t<absolute path>".
Output (argv[2]): a CMake file setting each source's UNITY_GROUP in its target's directory.
The scan is lexical (comments, strings and brace depth), which is all these names need; a
name it misses shows as a redefinition at compile time, the same as without it.
"""
import collections
import re
import sys

IDENT = r'[A-Za-z_]\w*'


def sans_commentaires(texte):
    texte = re.sub(r'R"(\w*)\((.*?)\)\1"', '""', texte, flags=re.S)
    texte = re.sub(r'//[^\n]*', '', texte)
    texte = re.sub(r'/\*.*?\*/', '', texte, flags=re.S)
    texte = re.sub(r'"(\\.|[^"\\\n])*"', '""', texte)
    texte = re.sub(r"'(\\.|[^'\\\n])*'", "''", texte)
    texte = re.sub(r'^\s*#[^\n]*', '', texte, flags=re.M)
    return texte


def nom_declare(declaration):
    d = re.sub(r'\s+', ' ', declaration).strip()
    d = re.sub(r'^template ?<.*?> ?', '', d)
    m = re.match(r'(?:struct|class|union|enum(?: class| struct)?) (' + IDENT + ')', d)
    if m:
        return m.group(1)
    m = re.match(r'using (' + IDENT + r') ?= ?(.*)$', d)
    if m:
        return (m.group(1), m.group(2).replace(' ', ''))
    tete = d.split('=')[0]
    m = re.search(r'(' + IDENT + r'|operator\W+) ?\(', tete)
    if m:
        return m.group(1)
    m = re.search(r'(' + IDENT + r') ?(\[[^\]]*\])? ?$', tete)
    return m.group(1) if m else None


def noms_locaux(chemin):
    """The file's local names, and its aliases (name -> aliased type)."""
    with open(chemin, encoding='utf-8', errors='replace') as f:
        texte = sans_commentaires(f.read())
    noms = set()
    alias = {}
    pile = []  # 'anonyme', 'nomme' or 'bloc'
    debut = 0
    for m in re.finditer(r'namespace ?\{|namespace [\w:]+ ?\{|extern "" ?\{|\{|\}|;', texte):
        jeton = m.group(0)
        portee_espace = all(p in ('anonyme', 'nomme') for p in pile)
        if portee_espace and jeton in ('{', ';'):
            declaration = texte[debut:m.start()].strip()
            statique = re.match(r'(?:inline |constexpr |const )*static\b', declaration) is not None
            # A using-declaration (`using mesure::preparer;`) names another's function, which
            # any number of files may bring in; it is kept as an alias of what it names, so
            # that it does not share a batch with a file defining a helper of the same name.
            utilise = re.match(r'using ([\w:]+::(\w+))$', declaration)
            if utilise and 'anonyme' in pile:
                alias[utilise.group(2)] = utilise.group(1)
            if declaration and ('anonyme' in pile or statique) and not declaration.startswith('using namespace') and not utilise:
                nom = nom_declare(declaration)
                if isinstance(nom, tuple):
                    alias[nom[0]] = nom[1]
                # A macro's use (TEST_F, Q_DECLARE_METATYPE) declares nothing of its own name.
                elif nom and nom != 'main' and not re.fullmatch(r'[A-Z][A-Z0-9_]+', nom):
                    noms.add(nom)
        if jeton.startswith('namespace'):
            pile.append('anonyme' if re.match(r'namespace ?\{', jeton) else 'nomme')
        elif jeton.startswith('extern'):
            pile.append('nomme')
        elif jeton == '{':
            pile.append('bloc')
        elif jeton == '}' and pile:
            pile.pop()
        debut = m.end()
    return noms, alias


def main():
    cibles = collections.OrderedDict()
    with open(sys.argv[1], encoding='utf-8') as f:
        for ligne in f:
            ligne = ligne.rstrip('\n')
            if not ligne:
                continue
            cible, taille, chemin = ligne.split('\t')
            cibles.setdefault(cible, (int(taille), []))[1].append(chemin)
    sortie = []
    for cible, (taille, chemins) in cibles.items():
        lots = []  # [names, aliases, count]
        affectation = {}
        for chemin in sorted(set(chemins)):
            noms, alias = noms_locaux(chemin)
            for i, (pris, alias_pris, nombre) in enumerate(lots):
                # An alias may be declared again for the same type: only another type clashes,
                # as does an alias named like another file's helper.
                conflit = (pris & noms) or (pris & alias.keys()) or (alias_pris.keys() & noms) or any(
                    alias_pris.get(a, t) != t for a, t in alias.items())
                if nombre < taille and not conflit:
                    pris |= noms
                    alias_pris.update(alias)
                    lots[i][2] += 1
                    affectation[chemin] = i
                    break
            else:
                lots.append([set(noms), dict(alias), 1])
                affectation[chemin] = len(lots) - 1
        for chemin, lot in affectation.items():
            sortie.append(f'set_source_files_properties("{chemin}" TARGET_DIRECTORY {cible} '
                          f'PROPERTIES UNITY_GROUP "{cible}_{lot}")\n')
    with open(sys.argv[2], 'w', encoding='utf-8') as f:
        f.writelines(sortie)


if __name__ == '__main__':
    main()
