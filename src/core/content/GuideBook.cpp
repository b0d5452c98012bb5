/*
 * Holds the text of the guide and the rules for laying it out. Chapters puts the chapters
 * together, some written out here in Italian and some taken from HelpTopics, and Figures says
 * which paragraph each window's picture follows. Backquotes in a paragraph mark code: Spans splits
 * a paragraph at them, IsCodeBlock finds paragraphs that are code as a whole and PrintedText drops
 * the marks. PageStarts divides lines that are already measured into pages. Nothing is kept
 * between calls, but figure positions are plain paragraph numbers, so adding or moving a paragraph
 * can mean renumbering Figures.
 */
#include "GuideBook.h"

#include "VelmoraSettings.h"
#include "core/content/HelpTopics.h"

namespace {

// The order of the numbers is the reading order: {1, 21} gives paragraph 1 and, right after it,
// paragraph 21. The numbers are those of HelpTopics and say nothing of the place in the chapter,
// where counting starts again from 0: 18 and 20 become paragraphs 0 and 1 of theirs. An empty list
// gives no paragraphs, and a number given twice gives its text twice.
QStringList Numbered(const QList<int>& numbers)
{
    QStringList paragraphs;
    for (int number : numbers)
        paragraphs.append(HelpTopics::Paragraph(number));
    return paragraphs;
}

// Starts from one shared paragraph, number 19, and appends eight more, so the chapter runs from 0
// to 8. Figures relies on these places: the access window is described at 1, the password change
// at 2, the starting window at 3, the two information windows at 4 and the online help at 5. A
// second number in the Numbered list, or a paragraph put in or taken out before the one at 5,
// shifts the figures behind it; adding at the end shifts none.
GuideChapter FirstStart()
{
    GuideChapter chapter{QStringLiteral("Primo avvio"), Numbered({19})};
    // Each << adds one paragraph. The quoted pieces inside a paragraph are joined by the compiler
    // with nothing between them, so a piece that breaks between two words must end with its own
    // space. The first item is three strings joined with +, which binds tighter than <<, so the
    // sentence, the initial password and the full stop stay one paragraph. The password comes from
    // VelmoraSettings, so the sentence follows that setting without an edit here.
    chapter.paragraphs
        << QStringLiteral(u"All'avvio il programma mostra la finestra di accesso. Digitare la password "
                          u"nel campo di testo e premere OK oppure il tasto Invio. Le lettere da A a Z "
                          u"possono essere digitate indifferentemente in maiuscolo o in minuscolo; la "
                          u"password iniziale è ") +
               VelmoraSettings::InitialPassword() + QStringLiteral(".")
        << QStringLiteral(u"Per cambiare la password, premere il pulsante Cambia password nella finestra "
                          u"di accesso, digitare la password attuale nel campo Vecchia password, la nuova "
                          u"password nei campi Nuova password e Conferma nuova password e, infine, premere "
                          u"OK. Un messaggio confermerà che la modifica è stata completata con successo e "
                          u"da quel momento l'accesso richiederà la nuova password.")
        << QStringLiteral(u"Dopo l'accesso appare la finestra di partenza del programma, dalla quale si "
                          u"aprono le tre applicazioni: Configura posti, Crea evento e Assegna posti. In "
                          u"ogni finestra, l'icona o il pulsante della guida spiega l'applicazione in uso "
                          u"e permette di aprire anche questo documento.")
        << QStringLiteral(
               u"Nella finestra di partenza, l'icona con la lettera i, in alto a sinistra, apre la "
               u"finestra Informazioni su Velmora con l'indirizzo di posta elettronica del produttore: "
               u"un clic sull'indirizzo o sull'icona della busta apre un nuovo messaggio già indirizzato "
               u"nel programma di posta. L'icona ©, in basso a sinistra, apre la finestra dei "
               u"riconoscimenti con l'indirizzo del sito del produttore, che un clic apre nel browser; "
               u"lo stesso sito si apre con un clic sulla striscia in fondo alla finestra di partenza. "
               u"Entrambe le finestre si chiudono con il pulsante Chiudi. La × rossa, in basso a "
               u"destra, chiude il programma.")
        << QStringLiteral(
               u"L'icona del punto interrogativo, presente in ogni finestra, apre la guida in linea: "
               u"una finestra che spiega l'applicazione in uso, con un testo che scorre con la rotellina "
               u"del mouse o con i tasti freccia. Il collegamento Visualizza guida in formato PDF, o "
               u"l'icona PDF accanto, apre questo documento con il programma predefinito per i file PDF; "
               u"il pulsante Chiudi riporta alla finestra di prima.")
        << QStringLiteral(
               u"Nelle schermate Configurazione posti e Assegnazione posti a sedere, la striscia nera in "
               u"fondo alla finestra è la riga dei suggerimenti: passando con il mouse su un pulsante vi "
               u"compare una breve descrizione di ciò che fa, per esempio «Aggiungi un posto "
               u"all'elenco.»; spostando il mouse sullo sfondo o sull'elenco la riga si svuota.")
        << QStringLiteral(
               u"Nelle finestre che chiedono dei dati, cioè aggiungere, rinominare o numerare i posti e "
               u"prenotare un posto, il tasto Invio non conferma subito: porta il cursore al campo "
               u"successivo e, dall'ultimo campo, sul pulsante Applica e chiudi; un secondo Invio preme il "
               u"pulsante su cui si trova il cursore, come un clic. Nella finestra Cambia password Invio "
               u"passa soltanto da un campo all'altro, e la modifica si conferma con OK. Nella finestra di "
               u"accesso, Invio dopo la password vale come OK; nell'elenco degli eventi, Invio o un doppio "
               u"clic su un evento lo apre come Apri evento; nel campo di ricerca di un evento, Invio porta "
               u"sul pulsante Cerca in elenco. Il tasto Tab passa da un comando all'altro e il comando "
               u"attivo è circondato da un bordo arancione; il tasto Esc non chiude le finestre, che si "
               u"lasciano con i loro pulsanti.")
        << QStringLiteral(
               u"Su uno schermo piccolo, o con i caratteri ingranditi dalle impostazioni del desktop, una "
               u"finestra che non ci sta per intero viene mostrata grande quanto lo schermo e il suo "
               u"contenuto scorre con le barre di scorrimento o con la rotellina del mouse; spostandosi "
               u"con il tasto Tab, la finestra scorre da sola fino al comando attivo.");
    return chapter;
}

// Said once for both list screens, after the texts of the help topics.
QStringList SeatScreenNotes()
{
    // One QStringLiteral is one paragraph, however many pieces it is written in, so this list has
    // a single note. Chapters passes it to FromTopic with 1 as the position, which makes it the
    // third paragraph of "Configurazione posti", at 2, just after the one that carries the picture
    // of Numera da 1. A second note here would push the later paragraphs down by one more, and the
    // figures at 3, 4 and 6 would have to follow.
    return {QStringLiteral(
        u"Attenzione: il pulsante Numera da 1 sostituisce l'intero elenco. I posti già presenti, "
        u"compresi quelli aggiunti o rinominati a mano, vengono cancellati e al loro posto "
        u"compaiono i posti numerati da 1 al totale indicato. Il file dell'elenco cambia soltanto "
        u"con Salva e chiudi: chiudendo invece la finestra con il pulsante di chiusura e "
        u"rispondendo Sì alla domanda che avverte delle modifiche non salvate, alla successiva "
        u"apertura si ritrova l'elenco salvato prima.")};
}

// Chapters passes this to FromTopic without a position, so it closes the chapter "Assegnazione
// posti a sedere". The topic's own paragraphs keep their numbers that way, and with them the
// figures of that chapter. The text speaks of both list screens but is printed only there.
QStringList PrintingNotes()
{
    return {QStringLiteral(
        u"Il pulsante Stampa elenco, in entrambe le schermate, apre la finestra di stampa del "
        u"sistema con l'elenco su fogli A4 orizzontali. Per ottenere un file PDF invece di un "
        u"foglio di carta, scegliere come stampante «Stampa su file (PDF)», indicare nel campo del "
        u"nome del file dove salvarlo e premere Stampa; se sul computer non è installata alcuna "
        u"stampante, la finestra propone già un file PDF con il nome dell'elenco nella cartella "
        u"Documenti.")};
}

// For the desk operators of a folder shared by several workstations. Every
// message the program gives when desks meet is named here in its own words.
GuideChapter SeveralDesks()
{
    // The paragraph list starts empty: unlike FirstStart, this chapter takes nothing from
    // HelpTopics, and its first appended paragraph is number 0.
    GuideChapter chapter{QStringLiteral(u"Lavorare con più postazioni"), {}};
    // The order follows the work at a desk: opening a list that is open elsewhere, seeing another
    // desk's saves, booking, saving with a merge or a conflict, an event deleted meanwhile, the
    // save lock, recovering unsaved changes and closing. The hidden files, the clocks and the
    // wording for a second window on one computer come last. No entry of Figures names this
    // chapter, so its paragraphs can be moved freely. The messages between « and » are typed in by
    // hand, so a message reworded in the program has to be reworded here too.
    chapter.paragraphs
        << QStringLiteral(
               u"Più postazioni possono lavorare contemporaneamente sugli stessi elenchi quando la "
               u"cartella del programma si trova in una cartella condivisa della rete locale: ogni "
               u"postazione avvia Velmora da quella cartella e lavora sugli stessi file, cioè "
               u"l'elenco dei posti (`Elenco_Posti.lst`) e gli archivi degli eventi.")
        << QStringLiteral(
               u"Quando si apre un evento che un'altra postazione ha già aperto, un messaggio "
               u"avverte: «Questo evento è aperto anche su un'altra postazione», con il nome della "
               u"postazione e l'ora da cui lo tiene aperto; per l'elenco dei posti il messaggio è "
               u"«L'elenco dei posti è aperto anche su un'altra postazione». Se l'altra finestra è "
               u"aperta sullo stesso computer, il messaggio parla di un'altra finestra di Velmora su "
               u"questa postazione. Si può lavorare normalmente: le modifiche salvate da ciascuna "
               u"postazione verranno unite.")
        << QStringLiteral(
               u"Mentre una schermata è aperta, Velmora si accorge appena un'altra postazione ha "
               u"salvato lo stesso elenco (in una cartella di rete che non lo segnala, entro un "
               u"secondo) e ne mostra subito le modifiche, "
               u"senza bisogno di salvare: le prenotazioni fatte altrove compaiono nell'elenco, "
               u"mentre le modifiche fatte su questa postazione e non ancora salvate restano al loro "
               u"posto, e il posto selezionato resta selezionato. Se un posto cambiato qui e non "
               u"ancora salvato è stato intanto salvato in modo diverso da un'altra postazione, appare "
               u"il messaggio «un'altra postazione ha appena salvato modifiche diverse» e l'elenco "
               u"mostra per quel posto la versione dell'altra postazione.")
        << QStringLiteral(
               u"Prima di prenotare o disdire un posto, premendo Prenota/Disdici, Velmora avverte se "
               u"un'altra postazione lo sta modificando senza averlo ancora salvato («il posto ... è "
               u"in corso di modifica», con la persona a cui lo sta prenotando) oppure se lo ha già "
               u"modificato e salvato («nel frattempo un'altra postazione ha prenotato il posto», «ha "
               u"liberato il posto», «ha eliminato il posto»). Si può comunque proseguire: quando "
               u"due postazioni cambiano lo stesso posto, vale il primo salvataggio.")
        << QStringLiteral(
               u"Premendo Salva e chiudi, se nel frattempo un'altra postazione ha salvato lo stesso "
               u"elenco, Velmora unisce le modifiche delle due postazioni posto per posto e lo dice: "
               u"«Nel frattempo un'altra postazione ha salvato questo evento: le sue modifiche e "
               u"quelle fatte qui sono state unite e salvate.» I posti aggiunti, eliminati o "
               u"prenotati su ciascuna postazione ci sono tutti, e nessun posto viene mai ripetuto.")
        << QStringLiteral(
               u"Se invece le due postazioni hanno cambiato in modo diverso lo stesso posto, per "
               u"esempio prenotandolo a persone diverse, vale il primo salvataggio: appare il "
               u"messaggio «nel frattempo un'altra postazione ha salvato modifiche diverse degli "
               u"stessi posti, quindi non è stato salvato nulla», seguito dall'elenco dei posti "
               u"contesi, ciascuno con la versione di questa postazione («qui») e quella dell'altra "
               u"(«sull'altra postazione»). L'elenco mostra ora per quei posti la versione dell'altra "
               u"postazione, mentre tutte le altre modifiche restano nell'elenco, non ancora salvate: "
               u"bisogna assegnare un altro posto alle persone interessate e premere di nuovo Salva e "
               u"chiudi.")
        << QStringLiteral(
               u"Se nel frattempo un'altra postazione ha eliminato l'evento, Velmora chiede se "
               u"crearlo di nuovo con l'elenco mostrato («nel frattempo l'archivio di questo evento è "
               u"stato eliminato da un'altra postazione»). Rispondendo No, l'elenco resta sullo "
               u"schermo senza essere salvato («L'archivio di questo evento non è stato creato di "
               u"nuovo e l'elenco mostrato non è salvato»): per crearlo basta premere ancora Salva e "
               u"chiudi e rispondere Sì, mentre chiudendo la finestra l'elenco viene scartato. Allo "
               u"stesso modo, prima di eliminare un evento la conferma avverte se «l'evento "
               u"selezionato è aperto anche» su un'altra postazione, che se ne accorgerà solo al "
               u"momento di salvare.")
        << QStringLiteral(
               u"Durante il salvataggio ogni postazione blocca il file per un istante. Se un'altra "
               u"postazione sta salvando proprio in quel momento, il messaggio «è in uso da ..., che lo "
               u"sta salvando in questo momento» propone di riprovare. Se invece il blocco è rimasto "
               u"da un salvataggio interrotto, per esempio perché quella postazione si è spenta, il "
               u"messaggio dice che essa «sembra aver interrotto un salvataggio senza concluderlo» e "
               u"fra quanti secondi il blocco verrà liberato: basta attendere, il salvataggio si "
               u"completa da solo.")
        << QStringLiteral(
               u"Ogni modifica fatta in una schermata viene conservata subito in un piccolo file "
               u"accanto all'elenco, anche prima di salvare. Se il programma si chiude senza salvare "
               u"(un'interruzione di corrente, un blocco del computer), alla successiva apertura dello "
               u"stesso elenco su quella postazione appare il messaggio «Su questa postazione sono "
               u"rimaste modifiche» non salvate, con il numero delle righe modificate e l'ora. "
               u"Rispondendo Sì le modifiche tornano nell'elenco, unite a quanto le altre postazioni "
               u"hanno salvato nel frattempo: se qualche posto è stato cambiato in modo diverso, il "
               u"messaggio «ha salvato modifiche diverse di alcuni posti recuperati» (per l'elenco dei "
               u"posti, «di alcune righe recuperate») lo indica. Rispondendo No le modifiche vengono "
               u"eliminate. Le modifiche recuperate vanno poi salvate con Salva e chiudi.")
        << QStringLiteral(
               u"Chiudendo una schermata con il pulsante di chiusura della finestra, se ci sono "
               u"modifiche non salvate Velmora chiede conferma: «Chiudere la finestra e scartarle?». "
               u"Rispondendo No la schermata resta aperta con le sue modifiche.")
        << QStringLiteral(
               u"Nella cartella del programma, accanto agli archivi, compaiono file nascosti il cui "
               u"nome comincia con `.~vlm-`: sono i blocchi dei salvataggi in corso, i segni delle "
               u"postazioni che hanno un elenco aperto e le modifiche non ancora salvate. Non sono "
               u"eventi e il programma non li mostra mai; si possono eliminare soltanto quando nessuna "
               u"postazione sta usando Velmora, perché contengono anche le modifiche che il programma "
               u"potrebbe dover recuperare.")
        << QStringLiteral(
               u"Tutte le postazioni devono poter leggere e scrivere i file della cartella condivisa. "
               u"Gli orologi delle postazioni possono non coincidere: Velmora non ne tiene conto per "
               u"decidere, e un blocco lasciato da una postazione spenta viene liberato dopo mezzo "
               u"minuto. Una chiavetta USB va usata da una postazione alla volta. Le modifiche delle "
               u"altre postazioni arrivano entro pochi secondi; per molte postazioni, sedi diverse o "
               u"reti lente è preferibile tenere gli elenchi su un server PostgreSQL, come spiega il "
               u"capitolo dedicato al server.")
        << QStringLiteral(
               u"Quando l'elenco è aperto anche in un'altra finestra di Velmora sullo stesso computer, "
               u"ogni messaggio lo dice con le stesse parole del primo avviso: al posto di «un'altra "
               u"postazione» compare «un'altra finestra di Velmora su questa postazione», al posto di "
               u"«sull'altra postazione» compare «nell'altra finestra», e un blocco lasciato da una "
               u"finestra dello stesso computer è detto «in uso da un'altra finestra di Velmora su questa "
               u"postazione». Se l'elenco è aperto anche su un'altra postazione, i messaggi parlano di "
               u"«un'altra postazione», indicandone il nome quando è noto, per esempio «un'altra "
               u"postazione (PC-CASSA)».");
    return chapter;
}

// Lists out to a spreadsheet and registrations in from one. The dialogs'
// words and the preview's verdicts are quoted as the program shows them.
GuideChapter ExportAndImport()
{
    // Export comes first, with its formats, what the cells hold and how CSV fields are protected;
    // import follows, with the columns, the preview, the verdict on each row and how the rows are
    // applied. Files that cannot be read or written close the chapter. No entry of Figures points
    // into it.
    GuideChapter chapter{QStringLiteral("Esportare e importare gli elenchi"), {}};
    // The limits are plain words in the text: 50 characters for a seat, 30 for a person or a
    // phone, 1.000.001 rows, 64 columns and 1.000 characters per cell, with the Italian point
    // between thousands. They are not taken from a constant, so a changed limit needs an edit
    // here. The apostrophe is explained twice, once for export and once for import, and the two
    // must agree: a phone 0123 is described as going out as '0123 and coming back as 0123.
    chapter.paragraphs
        << QStringLiteral(u"Gli elenchi possono uscire dal programma come fogli di calcolo, per mandarli a chi "
                          u"prepara il pranzo, alla ditta dei pullman o a chi accoglie gli ospiti, e possono entrare "
                          u"da un foglio di calcolo, per assegnare in una volta sola i posti alle persone iscritte. I "
                          u"pulsanti Esporta e Importa da file si trovano nella schermata di un evento, accanto alle "
                          u"istruzioni, e nella schermata di configurazione dei posti, accanto al titolo.")
        << QStringLiteral(u"Premendo Esporta si sceglie il formato del file: Excel (.xlsx), LibreOffice (.ods) "
                          u"oppure CSV per Excel (.csv). Per un evento si sceglie anche quali posti esportare: tutti, "
                          u"solo quelli prenotati o solo quelli liberi. Per il CSV si sceglie la codifica: "
                          u"Windows-1252, adatta a Excel in italiano, oppure UTF-8 con BOM, che conserva qualunque "
                          u"carattere. Premendo Esporta... si sceglie dove salvare il file: il programma propone il "
                          u"nome dell'evento (per l'elenco dei posti, Elenco posti) nella cartella Documenti e "
                          u"aggiunge da sé l'estensione del formato.")
        << QStringLiteral(u"Il file contiene una riga di intestazione (Posto, Persona e Telefono; per l'elenco dei "
                          u"posti la sola colonna Posto) e una riga per ogni posto, esattamente come l'elenco appare "
                          u"sullo schermo, comprese le modifiche non ancora salvate: in questo caso sia la finestra "
                          u"di esportazione sia il messaggio finale lo ricordano. Nei file Excel e LibreOffice ogni "
                          u"cella è testo: gli zeri iniziali dei numeri di telefono restano e nessun contenuto viene "
                          u"calcolato come una formula. Il foglio porta il nome dell'evento, la riga di intestazione "
                          u"resta ferma in cima e ha i filtri, e la stampa esce come l'elenco stampato dal programma: "
                          u"su fogli A4 orizzontali, con il titolo in cima a ogni pagina, la riga di intestazione "
                          u"ripetuta e la data di stampa in fondo.")
        << QStringLiteral(u"Nel file CSV i campi sono separati dal punto e virgola e ogni riga termina con un a capo. "
                          u"Un campo che un foglio di calcolo prenderebbe per una formula, perché comincia con =, +, - "
                          u"oppure @, o per un numero o una data che perderebbero qualche carattere, come un telefono "
                          u"che comincia con 0, è preceduto da un apostrofo, che Excel e LibreOffice mostrano: così "
                          u"il contenuto arriva intatto e nulla viene eseguito. Con la codifica Windows-1252 un "
                          u"carattere che questa codifica non conosce diventa un punto interrogativo.")
        << QStringLiteral(u"Premendo Importa da file si sceglie un foglio di calcolo Excel (.xlsx) o LibreOffice "
                          u"(.ods), oppure un file CSV, di cui il programma riconosce da solo il separatore (punto e "
                          u"virgola, virgola o tabulazione) e la codifica (Windows-1252 oppure UTF-8, con o senza "
                          u"BOM). Di un foglio di calcolo si legge il primo foglio; una formula non viene mai "
                          u"calcolata: se ne legge il risultato che il foglio mostrava. Anche un file esportato dal "
                          u"programma si può importare di nuovo: l'apostrofo messo davanti ai campi del CSV viene "
                          u"tolto.")
        << QStringLiteral(u"Si apre quindi l'anteprima: in alto il nome del file, che cosa contiene e quante righe, "
                          u"poi la colonna del posto, quella della persona e quella del telefono, che il programma "
                          u"deduce dalla riga di intestazione (per esempio Posto, Nome e cognome, Cellulare) e che si "
                          u"possono cambiare, e la casella «La prima riga contiene i nomi delle colonne». La tabella "
                          u"mostra, riga per riga, che cosa accadrà: «Prenota il posto libero»; «Aggiunge il posto» "
                          u"oppure «Aggiunge il posto e lo prenota», per un posto che l'elenco non ha; «Già prenotato "
                          u"a questa persona» e «Il posto è già in elenco», che non cambiano nulla; «Aggiorna il "
                          u"telefono della persona»; «Saltata: il posto è già prenotato a» un'altra persona, a meno "
                          u"di spuntare «Sostituisci le prenotazioni dei posti già prenotati ad altre persone», che "
                          u"la cambia in «Sostituisce la prenotazione di»; «Saltata: il posto compare già alla riga» "
                          u"indicata; infine «Rifiutata», con il motivo: un posto di oltre 50 caratteri, una persona "
                          u"o un telefono di oltre 30, il posto mancante, oppure caratteri di controllo. Un campo "
                          u"troppo lungo non viene mai tagliato: la riga viene rifiutata e il campo resta intero "
                          u"nell'anteprima, così si può correggere il file. In fondo un riepilogo conta le righe da "
                          u"prenotare, da aggiungere, invariate, saltate e rifiutate.")
        << QStringLiteral(u"Premendo Applica e chiudi le modifiche compaiono nell'elenco come se fossero state fatte "
                          u"a mano: non sono ancora salvate, vengono conservate come ogni altra modifica e con Salva e "
                          u"chiudi vengono salvate e, se nel frattempo un'altra postazione ha salvato lo stesso "
                          u"elenco, unite alle sue posto per posto. Annulla lascia l'elenco com'era. Nella schermata "
                          u"di configurazione dei posti l'importazione legge una sola colonna, quella dei nomi dei "
                          u"posti, e aggiunge in fondo all'elenco i posti che non ci sono ancora.")
        << QStringLiteral(u"Un file che non si può leggere viene segnalato con il motivo, per esempio «il file è "
                          u"danneggiato o non è un foglio di calcolo», «è un file di Excel 97-2003 (.xls)», che va "
                          u"aperto e salvato come .xlsx, «il file contiene più di 1.000.001 righe» oppure «il file "
                          u"compresso si espande oltre» il limite; un file che non si può scrivere, anch'esso con il "
                          u"motivo, per esempio «la cartella non esiste». Di ogni foglio si leggono le prime 64 "
                          u"colonne e i primi 1.000 caratteri di ogni cella, e l'anteprima lo segnala quando un "
                          u"file ne ha di più.");
    return chapter;
}

// For the desk operators: the history of a list, its window and undo. The
// window's texts and messages are quoted in their own words.
GuideChapter History()
{
    // This title is repeated word for word in Figures for the picture of the history window, so a
    // new wording has to be given in both places.
    GuideChapter chapter{QStringLiteral(u"Cronologia delle modifiche"), {}};
    // The window opened by the Cronologia button is described in the second paragraph, at 1, which
    // is where Figures puts its picture; a paragraph added before it moves that number. The search
    // rule is told by its example: 12 finds "Posto 12" and not "Posto 120", because a number is
    // compared as a whole. The hidden file prefix between backquotes is also given in
    // SeveralDesks, so the two chapters must keep the same spelling.
    chapter.paragraphs
        << QStringLiteral(u"Velmora tiene la cronologia di ogni elenco: per ogni modifica salvata registra "
                          u"quando è stata salvata, con la data e l'ora della postazione che ha salvato, da "
                          u"quale postazione, con quale utente del sistema, il posto e che cosa è cambiato. Sono "
                          u"registrati i posti prenotati, le prenotazioni passate da una persona a un'altra, le "
                          u"disdette, i posti rinominati, aggiunti ed eliminati; Cancella lista, Importa posti e "
                          u"Numera da 1 lasciano ciascuno una sola voce, con tutti i posti che hanno toccato.")
        << QStringLiteral(u"Il pulsante Cronologia, in alto a destra nella schermata di un evento e accanto al "
                          u"titolo della schermata Configurazione posti, apre la finestra Cronologia delle "
                          u"modifiche: l'elenco delle modifiche dell'elenco aperto, dalla più recente, con le "
                          u"colonne Data e ora, Postazione, Utente, Posto e Modifica. Mentre la finestra è "
                          u"aperta, le modifiche che le altre postazioni salvano compaiono da sole in cima "
                          u"all'elenco.")
        << QStringLiteral(u"Nel campo Cerca posto o persona si scrive il nome o il numero di un posto, oppure il "
                          u"nome di una persona, anche solo in parte: mentre si scrive, o premendo Cerca, "
                          u"l'elenco mostra soltanto le modifiche che li riguardano. Un numero trova il posto "
                          u"con quel numero e non quelli che lo contengono: 12 trova Posto 12 ma non Posto 120. "
                          u"Per sapere chi aveva il posto 12 la settimana scorsa basta cercare 12 e guardare le "
                          u"voci di quei giorni. Svuotando il campo ricompaiono tutte le voci.")
        << QStringLiteral(u"Per annullare una modifica, selezionarla nell'elenco e premere Annulla questa "
                          u"modifica: il posto torna com'era prima di quella modifica. Una prenotazione viene "
                          u"disdetta, una disdetta torna prenotazione, un posto rinominato riprende il suo nome, "
                          u"un posto eliminato torna al suo posto fra quelli che gli stavano accanto, un posto "
                          u"aggiunto viene tolto; annullando una Cancella lista, una Importa posti o una Numera "
                          u"da 1 tornano tutti i posti che l'operazione aveva toccato. L'annullamento cambia la "
                          u"schermata come ogni altra modifica: va salvato con Salva e chiudi, e da quel momento "
                          u"compare anch'esso nella cronologia.")
        << QStringLiteral(u"Se dopo la modifica da annullare il posto è cambiato ancora, per esempio perché è "
                          u"stato prenotato a un'altra persona, Velmora lo dice («Dopo questa modifica il posto "
                          u"... è cambiato ancora: ora è prenotato a ...») e chiede se riportarlo comunque "
                          u"com'era prima; rispondendo No non cambia nulla. Se il posto è già com'era prima, o "
                          u"se il posto aggiunto con quella modifica non è più nell'elenco, un messaggio avverte "
                          u"che non c'è nulla da annullare.")
        << QStringLiteral(u"Il pulsante Stampa stampa le voci mostrate, impaginate come l'elenco stampato; "
                          u"durante una ricerca, soltanto quelle trovate. Chiudi riporta alla schermata.")
        << QStringLiteral(u"La cronologia registra soltanto ciò che è stato salvato: le modifiche non salvate, "
                          u"un salvataggio non riuscito o conteso e una postazione che si spegne a metà di un "
                          u"salvataggio non lasciano voci, e ogni salvataggio concluso lascia tutte le sue. "
                          u"Quando un salvataggio unisce le modifiche di un'altra postazione, ciascuna postazione "
                          u"registra soltanto le proprie. Le voci sono nell'ordine dei salvataggi, qualunque ora "
                          u"segnino gli orologi delle postazioni.")
        << QStringLiteral(u"In una cartella la cronologia sta in file nascosti accanto all'elenco, il cui nome "
                          u"comincia con `.~vlm-` e finisce con `.hi` (uno per postazione) o con `.hs`: seguono "
                          u"l'elenco quando la cartella viene copiata su una chiavetta USB o in una cartella "
                          u"condivisa, e se ne vanno con l'evento quando l'evento viene eliminato; non vanno "
                          u"eliminati a mano. Se uno di questi file si danneggia, le voci danneggiate non "
                          u"compaiono e la finestra lo segnala («una parte della cronologia è danneggiata»); "
                          u"tutte le altre restano. Su un server PostgreSQL la cronologia sta nella tabella "
                          u"`velmora.history`, che le postazioni possono leggere e ampliare ma non modificare né "
                          u"svuotare; l'importazione e l'esportazione descritte nel capitolo sul server la "
                          u"portano insieme agli elenchi.");
    return chapter;
}

// For whoever installs Velmora for an organisation whose lists live on a
// PostgreSQL server. The settings, roles and commands are the ones the
// program reads and runs; the messages are quoted in their own words.
GuideChapter OnAServer()
{
    // The default timeouts stand in two places, as "5, 60, 10 e 10" in the list of keys and as
    // values in the sample file, both in the order ConnectTimeout, StatementTimeout, LockTimeout,
    // NetworkTimeout. Change them together. A later paragraph says that an operation is cancelled
    // 2 seconds after StatementTimeout, which makes 62 seconds with the default. Key names and
    // messages are plain text too, so a renamed key has to be renamed in the list, in the sample
    // and wherever a sentence mentions it.
    GuideChapter chapter{QStringLiteral(u"Elenchi su un server PostgreSQL (per gli amministratori)"), {}};
    // Sample files and commands are paragraphs of their own, with one backquote at the start, one
    // at the end and none inside, which is the form IsCodeBlock looks for. The sentence that
    // introduces each of them is the paragraph before it, so the two must be moved together.
    // Inside a block \n begins a new line, and the doubled backslash before it yields a single
    // one, the shell's sign that the command goes on in the next line. The double backslash before
    // password likewise prints as one.
    chapter.paragraphs
        << QStringLiteral(
               u"Un'installazione può tenere l'elenco dei posti e tutti gli eventi su un server "
               u"PostgreSQL invece che nella cartella del programma: conviene quando le postazioni "
               u"sono molte, in sedi diverse o collegate da una VPN o da una rete senza fili, oppure "
               u"quando i dati devono essere salvati insieme agli altri database dell'organizzazione. "
               u"Il file delle password di accesso al programma resta comunque nella cartella del "
               u"programma. Le postazioni usano le stesse finestre e ricevono gli stessi messaggi "
               u"descritti nel capitolo precedente; le modifiche salvate da un'altra postazione "
               u"compaiono subito, e i salvataggi non lasciano alcun file nella cartella.")
        << QStringLiteral(
               u"Il server si indica con il file `Velmora_Server.ini`, accanto al programma; senza "
               u"questo file gli elenchi restano nella cartella. Il file contiene la sezione `[Server]` "
               u"con le voci `Host` (uno o più server separati da virgole: si usa quello che accetta i "
               u"salvataggi), `Port`, `Database`, `User`, `TLS` (la modalità di cifratura della "
               u"connessione), "
               u"`TLSRootCert`, `TLSCert` e `TLSKey` (i percorsi dei certificati), `ConnectTimeout`, "
               u"`StatementTimeout`, `LockTimeout` e `NetworkTimeout` (i secondi di attesa per il "
               u"collegamento, per ogni operazione, per un blocco e per una rete che non risponde più; "
               u"5, 60, 10 e 10 se non indicati) e `Service` (un servizio del "
               u"file dei servizi di PostgreSQL, che può indicare tutto il resto). Un file che non si "
               u"può usare impedisce il collegamento, e un messaggio dice perché: il file «contiene la "
               u"chiave sconosciuta» indicata (anche in un'altra sezione, o prima di ogni sezione), "
               u"una chiave «compare più volte», un valore «non è "
               u"valido», il file «non ha la sezione» `[Server]`, oppure «non è stato possibile "
               u"leggere» il file. La parte di Velmora che usa il server è il file `velmora_server.so`, "
               u"accanto al programma, che si carica solo quando `Velmora_Server.ini` c'è: se manca o "
               u"non si può caricare, un messaggio dice che Velmora «ha bisogno di» quel file, e il "
               u"programma va installato di nuovo.")
        << QStringLiteral(
               u"La password del database non va mai scritta in `Velmora_Server.ini`, che la rifiuta "
               u"(«la password del database non si scrive nella cartella del programma»): ogni "
               u"postazione la trova nel file `.pgpass` dell'utente, oppure si fa riconoscere con "
               u"un certificato personale, oppure la indica il file dei servizi di PostgreSQL. Un "
               u"server che non si trova sullo stesso computer viene raggiunto con una connessione "
               u"cifrata che verifica il certificato del server (`verify-full`), a meno che la voce `TLS` "
               u"non dica altrimenti: il certificato del server deve quindi essere firmato "
               u"dall'autorità indicata in `root.crt` (o in `TLSRootCert`) e portare il nome del server.")
        << QStringLiteral(
               u"Un esempio di `Velmora_Server.ini` per un server primario con il suo server di riserva; "
               u"`velmora_desk` è l'utente delle postazioni descritto più avanti:")
        << QStringLiteral(u"`[Server]\n"
                          u"Host=db1.example.it,db2.example.it\n"
                          u"Port=5432\n"
                          u"Database=velmora\n"
                          u"User=velmora_desk\n"
                          u"TLS=verify-full\n"
                          u"ConnectTimeout=5\n"
                          u"StatementTimeout=60\n"
                          u"LockTimeout=10\n"
                          u"NetworkTimeout=10`")
        << QStringLiteral(
               u"La password sta invece nel file `.pgpass` della cartella personale di chi usa la "
               u"postazione (`~/.pgpass`), che deve essere leggibile soltanto dal suo proprietario "
               u"(`chmod 600 ~/.pgpass`). Ogni riga ha la forma `server:porta:database:utente:password` e "
               u"l'asterisco vale per qualsiasi server; per l'esempio qui sopra basta una riga:")
        << QStringLiteral(u"`*:5432:velmora:velmora_desk:password-della-postazione`")
        << QStringLiteral(
               u"Sul server conviene creare due utenti: uno proprietario dello schema velmora, che "
               u"crea e aggiorna le tabelle del programma, e uno per le postazioni, che può soltanto "
               u"leggere e modificare le righe di quelle tabelle. Nessuno dei due deve essere un "
               u"superutente o poter creare utenti o database. La prima volta il programma va avviato "
               u"(o l'importazione va eseguita) con l'utente proprietario, che crea le tabelle; poi "
               u"ogni postazione usa l'utente delle postazioni. Anche dopo un aggiornamento di "
               u"Velmora che cambia le tabelle, il primo avvio va fatto con l'utente proprietario. "
               u"Le password dei due utenti si impostano con il comando `\\password` di `psql`, che "
               u"le conserva con SCRAM (`scram-sha-256`); in alternativa le postazioni si fanno "
               u"riconoscere con un certificato il cui nome è quello dell'utente. L'utente delle "
               u"postazioni non può collegarsi ad altri database del server (nemmeno `postgres` e "
               u"`template1`), creare tabelle temporanee o altri oggetti, modificare o eliminare le "
               u"tabelle, scrivere la versione delle tabelle (`velmora.schema_version`, riservata al "
               u"proprietario) né cambiare o cancellare il registro dei salvataggi "
               u"(`velmora.saves`), al quale può soltanto aggiungere. Il file `pg_hba.conf` del "
               u"server fa entrare i due utenti soltanto nel database velmora, con una connessione "
               u"cifrata e con la password o il certificato. I comandi esatti sono nel file README del "
               u"programma.")
        << QStringLiteral(
               u"Se il server non risponde entro il tempo indicato, o rifiuta il collegamento, appare "
               u"il messaggio «non è stato possibile collegarsi al server PostgreSQL», con il nome del "
               u"server e il motivo; se il server è raggiungibile ma un'operazione non riesce, il "
               u"messaggio è «il server PostgreSQL ... non ha eseguito l'operazione», anch'esso con il "
               u"motivo. In entrambi i casi l'elenco mostrato resta sullo schermo e si può salvare di "
               u"nuovo quando il server torna disponibile. Se l'utente delle postazioni «non ha i "
               u"permessi sulle tabelle di Velmora», l'amministratore del database deve concederli; "
               u"se sul server «mancano le tabelle di Velmora» nella versione richiesta, il programma "
               u"va avviato una volta con l'utente proprietario; se le tabelle sono a una versione «più "
               u"recente di "
               u"questo programma», va aggiornato Velmora sulla postazione. Il messaggio «non è stato "
               u"possibile preparare le tabelle di Velmora» indica il motivo per cui la creazione o "
               u"l'aggiornamento delle tabelle non è riuscito; il messaggio «non è sul server» indica "
               u"un evento eliminato nel frattempo, e «non è leggibile» un elenco del server che "
               u"contiene righe non valide: per esempio una riga che «contiene un a capo o un carattere "
               u"nullo», che nessun file di elenco può contenere e che il programma non divide mai in "
               u"due righe.")
        << QStringLiteral(
               u"Nessuna postazione resta in attesa del server oltre i tempi indicati. Un'operazione "
               u"che non ha risposta 2 secondi dopo `StatementTimeout` (per esempio perché la rete "
               u"non risponde più, o perché il server aspetta un server di riserva che non c'è) viene "
               u"annullata dalla postazione: il messaggio è «il server PostgreSQL ... non ha risposto "
               u"entro ... secondi: l'operazione è stata annullata». Se nemmeno la richiesta di "
               u"annullarla ha effetto entro `NetworkTimeout`, la postazione chiude la connessione e "
               u"la riapre al passo successivo («non ha risposto entro ... secondi, nemmeno alla "
               u"richiesta di annullare l'operazione»). Un salvataggio che il server ha registrato ma "
               u"che il server di riserva non ha ancora confermato è segnalato con «ha registrato il "
               u"salvataggio, ma il suo standby non lo ha confermato».")
        << QStringLiteral(
               u"Con un server di riserva (standby), la postazione esamina tutti i server di `Host` "
               u"prima di collegarsi e scrive soltanto su quello che accetta i salvataggi ed è sulla "
               u"linea temporale più recente. Se il server principale si guasta e il server di riserva "
               u"prende il suo posto, il vecchio server principale, riavviato senza essere ricostruito "
               u"come riserva, viene rifiutato: «il server PostgreSQL ... non è più quello principale». "
               u"Perché nessuna prenotazione salvata vada persa in un guasto, il server principale deve "
               u"attendere la conferma di un server di riserva per ogni salvataggio (replica sincrona), "
               u"con questa riga nella sua configurazione, dove `db2` è il nome del server di riserva:")
        << QStringLiteral(u"`synchronous_standby_names = 'ANY 1 (db2)'`")
        << QStringLiteral(
               u"Con più server di riserva, `ANY 1 (db2, db3)` accetta la conferma di uno qualsiasi. "
               u"Con la replica asincrona, invece, i salvataggi che il server di riserva non aveva "
               u"ancora ricevuto al momento del guasto vanno persi con il server principale: la "
               u"postazione che li aveva salvati se ne accorge, elenca a uno a uno i posti che non ci "
               u"sono più («sul server non ci sono più alcune modifiche che questa postazione aveva "
               u"salvato») e li rimette nell'elenco come modifiche non ancora salvate, senza mai "
               u"sovrascrivere quello che un'altra postazione ha salvato nel frattempo. Lo stesso "
               u"accade quando il database viene ripristinato da una copia precedente.")
        << QStringLiteral(
               u"Mentre la postazione attende il server (un salvataggio, o il controllo prima di "
               u"prenotare un posto) la finestra resta attiva: dopo un attimo compare il cursore di "
               u"attesa e, dopo un secondo, una piccola finestra che spiega che cosa si attende, con "
               u"il pulsante «Annulla» (o il tasto Esc) per smettere di attendere. Un salvataggio "
               u"interrotto così lascia tutte le modifiche nell'elenco, da salvare di nuovo; se la "
               u"risposta del server a un salvataggio va persa, la postazione controlla sul server se "
               u"il salvataggio è stato registrato e lo dice, senza mai segnalare come non salvato un "
               u"salvataggio che il server ha ricevuto.")
        << QStringLiteral(u"Per portare sul server gli elenchi di una cartella si avvia il programma con "
                          u"l'opzione di importazione, seguita dalla cartella:")
        << QStringLiteral(u"`velmora --server-import CARTELLA`")
        << QStringLiteral(u"Per riportarli in una cartella vuota si usa invece l'opzione di esportazione:")
        << QStringLiteral(u"`velmora --server-export CARTELLA`")
        << QStringLiteral(
               u"Entrambe le operazioni si svolgono senza finestre, usano il server di "
               u"`Velmora_Server.ini`, scrivono una riga per ogni elenco e non sovrascrivono mai un "
               u"elenco che esiste già, che viene segnalato e saltato. I file esportati sono identici "
               u"a quelli che il programma scrive nella sua cartella.")
        << QStringLiteral(
               u"Il backup degli elenchi è il backup dello schema velmora del database, fatto da un "
               u"superutente con `pg_dump`; per ripristinarlo lo si carica con `pg_restore` nel "
               u"database preparato come sopra (o sopra quello in uso, con tutte le postazioni "
               u"chiuse), con proprietario e permessi come erano:")
        << QStringLiteral(u"`pg_dump --username=postgres --format=custom \\\n"
                          u"    --schema=velmora --file=velmora.dump velmora\n"
                          u"pg_restore --username=postgres --dbname=velmora \\\n"
                          u"    --clean --if-exists --exit-on-error velmora.dump`")
        << QStringLiteral(
               u"I salvataggi fatti dopo il backup non ci sono più. In alternativa, l'esportazione "
               u"descritta sopra produce una copia degli elenchi che il programma può aprire anche "
               u"da una cartella.");
    return chapter;
}

// For the organiser who lays out the venue and the desk operators who book
// on it. The commands, states and messages are named in the program's words.
GuideChapter SeatPlan()
{
    // The numbers in the text can be checked by hand: a coach with 12 rows of four and a back row
    // of five has 12 × 4 + 5 = 53 seats. The texts on booking from the plan assume that the reader
    // knows the event screen, whose chapter comes just before this one in Chapters.
    GuideChapter chapter{QStringLiteral("La pianta dei posti"), {}};
    // The sample row near the end shows the file format described before it: the row name A, a
    // bar, two seats, a point for the empty cell of an aisle and two more seats, so four seats in
    // five cells. The paragraph after it gives the rule for a closing square bracket inside a
    // name, which is written twice: a seat called A]1 would stand as [A]]1]. Description, sample
    // and rule belong together and must stay in this order, since the first ends by announcing the
    // example.
    chapter.paragraphs
        << QStringLiteral(u"La pianta mostra dove si trova ogni posto: le file di una sala, i sedili di un "
                          u"pullman. È una griglia in cui ogni cella contiene un posto dell'elenco oppure resta "
                          u"vuota (un corridoio, uno spazio) o porta un segno, come l'autista o la porta; ogni "
                          u"fila può avere un nome, mostrato alla sua sinistra. La pianta si disegna nella "
                          u"configurazione dei posti con il pulsante Pianta. I posti dell'elenco che non sono "
                          u"nella pianta restano nell'elenco come sono, e la pianta non cambia mai l'elenco dei "
                          u"posti né il suo file.")
        << QStringLiteral(u"Per cominciare si sceglie uno schema pronto. Pullman: davanti l'autista e la porta, "
                          u"poi file di due posti, il corridoio e altri due posti, e in fondo una fila da cinque; "
                          u"con 12 file da quattro si ottengono i 53 posti di un pullman da 53. Sala: file indicate "
                          u"con le lettere A, B, C (dopo la Z vengono AA, AB...), un numero di posti per fila e "
                          u"uno o più corridoi che dividono le file in blocchi di uguale larghezza. Griglia vuota: "
                          u"file e colonne di celle vuote per una disposizione libera. Lo schema prende i posti "
                          u"dell'elenco nell'ordine dell'elenco, dalla prima fila a sinistra; per un pullman o "
                          u"una sala conviene quindi creare prima l'elenco con Numera da 1. I posti in più restano "
                          u"sotto la pianta, i posti dello schema senza un posto dell'elenco restano vuoti.")
        << QStringLiteral(u"Nella finestra della pianta un clic su un posto (o il tasto Invio) lo prende e un "
                          u"clic (o Invio) su un'altra cella lo mette lì; se la cella contiene già un posto, i "
                          u"due si scambiano. I posti non ancora collocati sono elencati sotto la pianta, sotto "
                          u"«Posti da collocare»: si prendono da lì allo stesso modo, e un posto portato lì esce "
                          u"dalla pianta. Il tasto Canc toglie dalla pianta il posto o il segno della cella "
                          u"scelta, Ctrl con una freccia lo sposta di una cella, Esc lascia il posto preso. Si "
                          u"può anche trascinare un posto con il mouse. Segno mette sulla cella scelta delle "
                          u"parole come Porta, Uscita o Palco; Nome fila dà un nome alla fila scelta; Aggiungi "
                          u"fila, Elimina fila, Aggiungi colonna ed Elimina colonna cambiano la griglia; Nessuna "
                          u"pianta la toglie del tutto. Adatta, + e − cambiano la grandezza. Applica e chiudi "
                          u"porta la pianta nella schermata, che la salva insieme all'elenco con Salva e chiudi; "
                          u"Annulla lascia la pianta com'era.")
        << QStringLiteral(u"Una cella indica un posto con il suo nome, come compare nell'elenco (per un evento, "
                          u"il nome del posto senza la persona). Se l'elenco contiene due volte lo stesso nome, "
                          u"le celle con quel nome prendono le righe in ordine: la prima cella della pianta, "
                          u"leggendo dalla prima fila e da sinistra, la prima riga con quel nome, e così via. Se "
                          u"si rinomina un posto con Modifica posto, o dalla finestra Prenota / Disdici, il posto "
                          u"resta nella sua cella con il nuovo nome.")
        << QStringLiteral(u"Ogni evento ha la sua pianta. Importa posti porta nell'evento, insieme all'elenco "
                          u"dei posti, anche la pianta della configurazione; un posto aggiunto all'evento con "
                          u"Aggiungi posto compare sotto la pianta, fra i «Posti fuori pianta», finché non lo si "
                          u"colloca con Modifica pianta. La pianta dell'evento si salva con Salva e chiudi, come "
                          u"l'elenco; chiudendo la finestra senza salvare, Velmora chiede se scartare le "
                          u"modifiche.")
        << QStringLiteral(u"Nella schermata dell'evento i pulsanti Elenco, Pianta ed Entrambi, accanto a Cerca "
                          u"in elenco, mostrano l'elenco, la pianta o entrambi affiancati; un evento con una "
                          u"pianta si apre con entrambi. Elenco e pianta hanno una sola selezione: il posto "
                          u"scelto nella pianta è selezionato anche nell'elenco, e il posto trovato con Cerca in "
                          u"elenco viene mostrato nella pianta. Un clic sceglie un posto, un doppio clic o il tasto "
                          u"Invio (o la barra spaziatrice) apre Prenota / Disdici su quel posto; le frecce "
                          u"portano da un posto all'altro, Home e Fine al primo e all'ultimo della fila. Fermando "
                          u"il puntatore su un posto si leggono la persona e il telefono. Adatta mostra tutta la "
                          u"pianta, + e − (o Ctrl con la rotella del mouse) la ingrandiscono e la riducono. Le "
                          u"prenotazioni salvate da un'altra postazione compaiono nella pianta come nell'elenco.")
        << QStringLiteral(u"Ogni stato di un posto si riconosce anche senza i colori, per esempio su una stampa "
                          u"in bianco e nero: libero, bianco; prenotato, scuro con un pallino; modificato qui e "
                          u"non ancora salvato, con il bordo tratteggiato e un asterisco; in modifica su "
                          u"un'altra postazione, con righe oblique; un posto della pianta che non è nell'elenco, "
                          u"con un bordo punteggiato e un punto di domanda. Il posto selezionato ha una cornice "
                          u"rossa spessa e doppia, quello su cui si trova la tastiera l'anello arancione e nero "
                          u"della tastiera. Con un lettore di schermo ogni posto viene letto con il suo stato, "
                          u"per esempio «Posto 12, prenotato a Mario Rossi».")
        << QStringLiteral(u"Posti vicini cerca posti per un gruppo: indicato quanti posti servono, seleziona i "
                          u"primi posti liberi uno accanto all'altro in una stessa fila, dalla prima fila in poi, "
                          u"senza attraversare un corridoio a meno di scegliere «Anche oltre un corridoio». I posti "
                          u"trovati sono segnati da una barra in basso e il primo è selezionato: lo si prenota "
                          u"come sempre, e dopo ogni prenotazione viene selezionato il successivo del gruppo. Se "
                          u"nessuna fila ha abbastanza posti liberi vicini, un messaggio lo dice.")
        << QStringLiteral(u"Stampa pianta stampa su un foglio A4 orizzontale, con la stessa finestra di stampa "
                          u"degli elenchi, la pianta con la sua legenda e, nelle pagine seguenti, chi siede dove: "
                          u"ogni posto prenotato con la sua fila, la persona e il telefono, nell'ordine della "
                          u"pianta.")
        << QStringLiteral(u"Se due postazioni cambiano insieme la pianta dello stesso elenco, la seconda che salva "
                          u"riceve il messaggio «nel frattempo un'altra postazione ha salvato una pianta "
                          u"diversa»: l'elenco è salvato, la pianta no, e sullo schermo resta la pianta di questa "
                          u"postazione. Premendo di nuovo Salva e chiudi la si salva al posto dell'altra; "
                          u"chiudendo senza salvare e riaprendo si vede quella dell'altra postazione. Con gli "
                          u"elenchi su un server PostgreSQL anche le piante sono sul server.")
        << QStringLiteral(u"Nella cartella del programma la pianta è un file accanto all'elenco, con lo stesso "
                          u"nome seguito da .pianta: Elenco_Posti.lst.pianta per la configurazione, Gita.eve.pianta "
                          u"per l'evento Gita, che viene eliminato insieme all'evento. È un file di testo che si "
                          u"può leggere e correggere a mano: la prima riga è «Pianta Velmora 1», poi una riga per "
                          u"ogni fila, dalla prima: il nome della fila, una barra verticale e le celle separate da "
                          u"spazi, cioè un posto tra parentesi quadre, un segno tra parentesi tonde o un punto per "
                          u"una cella vuota. Per esempio:")
        << QStringLiteral(u"A | [Posto 1] [Posto 2] . [Posto 3] [Posto 4]")
        << QStringLiteral(u"Un nome che contiene una parentesi quadra chiusa la scrive due volte (]]); un nome "
                          u"senza spazi si può scrivere anche senza parentesi. Se il file contiene righe che non "
                          u"si possono leggere, o posti che non sono nell'elenco, la pianta si apre con ciò che si "
                          u"può collocare e un messaggio indica, riga per riga, che cosa non è stato letto.");
    return chapter;
}

// A help topic's paragraphs, with what only the printed guide adds after
// the paragraph it belongs to (at the end without one).
GuideChapter FromTopic(const QString& title, HelpTopic topic, const QStringList& notes = {}, int after = -1)
{
    // The notes go into this local list, so the help topic keeps its own text and only the guide
    // shows the additions.
    QStringList paragraphs = HelpTopics::Paragraphs(topic);
    // Worked out once before the loop, because the size grows with every insert. For a topic of 5
    // paragraphs, -1 gives 5, which is the end, and 1 gives 2, between the second paragraph and
    // the third. A position that is not negative must be that of a paragraph the topic has: insert
    // accepts places from 0 to the size, so after can be at most the size less one.
    const qsizetype at = after < 0 ? paragraphs.size() : after + 1;
    // Adding i keeps the notes in their own order: two notes for place 2 go to 2 and 3, while
    // inserting both at 2 would turn them round. Without notes, as for "Creazione evento", the
    // loop does not run and the topic goes through unchanged.
    for (qsizetype i = 0; i < notes.size(); ++i)
        paragraphs.insert(at + i, notes[i]);
    return {title, paragraphs};
}

} // namespace

namespace GuideBook {

QString Title()
{
    return QStringLiteral("Velmora");
}

QString Subtitle()
{
    return QStringLiteral(u"Guida all'utilizzo del software");
}

// The order of this list is the order of the chapters, and each call builds it afresh. A title
// stands either here or in the function that makes the chapter, and Figures refers to some of them
// by their words, so renaming one means looking there as well. Moving a chapter does not disturb
// the figures, which count paragraphs within their own chapter. The texts of SeveralDesks and
// History send the reader to the chapter on the server, so that one cannot be dropped without
// touching them.
QList<GuideChapter> Chapters()
{
    // Five shared paragraphs enter the guide by number: 1 and 21 make up the whole introduction,
    // 18 and 20 the whole chapter on the network, the USB stick and the backup, and 19 opens
    // FirstStart. The other texts from HelpTopics come in as whole topics through FromTopic.
    return {
        {QStringLiteral("Introduzione"), Numbered({1, 21})},
        FirstStart(),
        FromTopic(QStringLiteral("Configurazione posti"), HelpTopic::ConfigurazionePosti, SeatScreenNotes(),
                  1),
        FromTopic(QStringLiteral("Creazione evento"), HelpTopic::CreazioneEvento),
        FromTopic(QStringLiteral("Assegnazione posti a sedere"), HelpTopic::AssegnazionePosti, PrintingNotes()),
        SeatPlan(),
        {QStringLiteral("Rete locale, chiavetta USB e backup"), Numbered({18, 20})},
        SeveralDesks(),
        ExportAndImport(),
        History(),
        OnAServer(),
    };
}

// The number in each entry is the place of a paragraph in its finished chapter, counted from 0 and
// with the added notes included. Two windows can follow the same paragraph: frmInfo and frmSplash
// both have 4 in "Primo avvio", in the order in which that paragraph describes them. A window that
// gets a picture needs a line here, and a change to the paragraphs of a chapter named here needs
// its numbers gone through again.
QList<GuideFigure> Figures()
{
    // These four titles serve several entries each and must be the same, letter for letter, as
    // those in FirstStart and Chapters, since an entry carries the title and no other link to its
    // chapter.
    const QString start = QStringLiteral("Primo avvio");
    // The note from SeatScreenNotes sits at 2 in this chapter, so the numbers after it are one
    // higher than in the help topic: 3, 4 and 6 are the topic's own paragraphs 2, 3 and 5, while 0
    // and 1 come before the note and are the same in both. Without the note the three would have
    // to become 2, 3 and 5.
    const QString seats = QStringLiteral("Configurazione posti");
    // No notes are added to this chapter, so 0 and 2 are also the numbers within the help topic.
    const QString creation = QStringLiteral("Creazione evento");
    // Its printing note comes last, after every paragraph that has a figure, so these numbers
    // match the help topic too. The window frmAggiungiPosto of an event is not the
    // frmAggiungi_Posto of the seat list: only the underscore tells the two names apart, and
    // swapping them would put the wrong picture under the caption.
    const QString booking = QStringLiteral("Assegnazione posti a sedere");
    // One line per window: its chapter, the paragraph it follows, its name, its caption.
    return {
        {start, 1, QStringLiteral("frmPassword"), QStringLiteral(u"La finestra di accesso.")},
        {start, 2, QStringLiteral("frmCambiaPassword"), QStringLiteral(u"La finestra Cambia password.")},
        {start, 3, QStringLiteral("frmAvvio"), QStringLiteral(u"La finestra di partenza del programma.")},
        {start, 4, QStringLiteral("frmInfo"), QStringLiteral(u"La finestra Informazioni su Velmora.")},
        {start, 4, QStringLiteral("frmSplash"), QStringLiteral(u"La finestra dei riconoscimenti.")},
        {start, 5, QStringLiteral("frmGuida"),
         QStringLiteral(u"La guida in linea della finestra di partenza.")},
        {seats, 0, QStringLiteral("frmConfigura_Posti"),
         QStringLiteral(u"La schermata Configurazione posti.")},
        {seats, 1, QStringLiteral("frmNumera_Posti"), QStringLiteral(u"La finestra di Numera da 1.")},
        {seats, 3, QStringLiteral("frmAggiungi_Posto"), QStringLiteral(u"La finestra di Aggiungi posto.")},
        {seats, 4, QStringLiteral("frmModifica_Posto"), QStringLiteral(u"La finestra di Modifica posto.")},
        {seats, 6, QStringLiteral("frmConta_Posti"), QStringLiteral(u"La finestra di Conta posti.")},
        {creation, 0, QStringLiteral("frmCreaEvento"), QStringLiteral(u"La schermata Creazione evento.")},
        {creation, 2, QStringLiteral("frmApriEvento"),
         QStringLiteral(u"L'elenco di selezione degli eventi, che si apre con Assegna posti.")},
        {booking, 0, QStringLiteral("frmEvento"), QStringLiteral(u"La schermata di un evento.")},
        {booking, 1, QStringLiteral("frmAggiungiPosto"),
         QStringLiteral(u"La finestra di Aggiungi posto di un evento.")},
        {booking, 3, QStringLiteral("frmPrenota_Posto"),
         QStringLiteral(u"La finestra di Prenota / Disdici.")},
        {booking, 4, QStringLiteral("frmRiepilogo_Posti"),
         QStringLiteral(u"La finestra di Riepiloga posti.")},
        {QStringLiteral("Cronologia delle modifiche"), 1, QStringLiteral("frmCronologia"),
         QStringLiteral(u"La finestra Cronologia delle modifiche di un evento.")},
    };
}

// Walks through the text once and cuts it at every backquote, giving the runs in order, each with
// a flag that says whether it is code. The marks themselves are in no run. For "Usa `psql`." the
// cuts fall at 4 and 9 and at the end, 11, which gives "Usa " as text, "psql" as code and "." as
// text. An empty paragraph gives an empty list. A backquote cannot be written as a character of
// the text, because there is no way to escape it.
QList<GuideSpan> Spans(const QString& paragraph)
{
    QList<GuideSpan> spans;
    // Text before the first backquote is ordinary, so a paragraph without any comes back as a
    // single run that is not code.
    bool code = false;
    qsizetype from = 0;
    // Goes one step past the last character on purpose: the end of the text counts as a last cut
    // and closes the run still open. Stopping at the size would lose whatever follows the last
    // backquote, and the whole text of a paragraph that has none.
    for (qsizetype i = 0; i <= paragraph.size(); ++i) {
        // The range test has to come first, since at the extra step there is no character to read.
        // That step is never skipped here and always goes on to the cut below.
        if (i < paragraph.size() && paragraph[i] != QLatin1Char('`'))
            continue;
        // Empty runs are left out. They arise when a paragraph begins or ends with a backquote, or
        // when two stand side by side; the flag below still changes for them, so what follows
        // keeps its right kind.
        if (i > from)
            spans.append({paragraph.mid(from, i - from), code});
        // Opening and closing marks are the same character, so each cut simply turns the flag
        // over. The marks must come in pairs: after an odd one, the rest of the paragraph counts
        // as code.
        code = !code;
        // The next run begins behind the backquote, which keeps the mark out of it.
        from = i + 1;
    }
    return spans;
}

// True for a paragraph that is one piece of code from end to end, such as the sample settings file
// and the commands in OnAServer. For such a paragraph Spans gives exactly one run, marked as code,
// with its line breaks still in it. A sentence that merely contains code gives false.
bool IsCodeBlock(const QString& paragraph)
{
    // Testing both ends is not enough: "`a` e `b`" begins and ends with a backquote but is a
    // sentence with two pieces of code, and its count of 4 rules it out. The size test demands at
    // least one character between the marks, so neither a lone backquote nor an empty pair passes.
    return paragraph.size() > 2 && paragraph.startsWith(QLatin1Char('`')) &&
           paragraph.endsWith(QLatin1Char('`')) && paragraph.count(QLatin1Char('`')) == 2;
}

// The paragraph as a reader sees it, without the marks. The result is the same text as the runs of
// Spans put end to end, so the two agree on what is shown, and a change to the marking in one has
// to be made in the other.
QString PrintedText(const QString& paragraph)
{
    // remove works in place, so it needs a copy of the constant argument.
    QString text = paragraph;
    return text.remove(QLatin1Char('`'));
}

// Gives, for each page, the index of its first line; a page ends where the next one starts, and
// the last ends with the list. A chapter opens a new page, and within it a line that would pass
// the page height does the same. When a chapter ends, its last page may borrow lines from the one
// before, so that it does not hold just a few. The tops must run on through all the lines rather
// than begin again on each page, because the height used is the difference between two of them.
QList<qsizetype> PageStarts(const QList<GuideLine>& lines, double pageHeight, int keepLines)
{
    QList<qsizetype> starts;
    // The place in starts, not among the lines, of the page on which the current chapter opens. It
    // marks how far back closeChapter may look.
    qsizetype chapterPage = 0;
    // Called when a chapter is complete, with the index one past its last line. It captures by
    // reference, so it sees the current chapterPage and corrects starts in place. It changes at
    // most one entry, the start of the chapter's last page, and adds or removes no page.
    const auto closeChapter = [&](qsizetype end) {
        // With no lines at all this is -1, which is not greater than chapterPage, so the test
        // below ends there and starts is not read.
        const qsizetype last = starts.size() - 1;
        // A chapter of one page has no earlier page to borrow from and stays as it is. Take 22
        // lines of height 10, pages of 100 and keepLines 3: the pages start at 0, 10 and 20, the
        // last holds 2 lines, and its start moves to max(11, 22 - 3) = 19, leaving nine lines
        // before it. The first value of the maximum leaves the page before at least one line. The
        // moved lines are not measured again, so keepLines must be small enough for that many
        // lines to fit on a page.
        if (last > chapterPage && end - starts[last] < keepLines)
            starts[last] = qMax(starts[last - 1] + 1, end - keepLines);
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The very first line opens a page whether or not it is marked as the start of a chapter.
        // The height test in the other branch depends on it, since it reads the last entry of
        // starts, which must exist by then.
        if (i == 0 || lines[i].opensChapter) {
            if (i > 0)
                closeChapter(i);
            // Read before the append, the size is the index that the new page is about to get.
            chapterPage = starts.size();
            starts.append(i);
        } else if (lines[i].top + lines[i].height - lines[starts.last()].top > pageHeight) {
            starts.append(i);
        }
    }
    // The last chapter has no following one to close it in the loop, so its last page is evened
    // out here.
    closeChapter(lines.size());
    return starts;
}

} // namespace GuideBook
