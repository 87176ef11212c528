// The résumé and letter tabs of a job: the documents in the language the
// user chose for them, their translation on request, and, for the résumé,
// preparing it anew (tailored, or the user's own as it is).
import { CopyLetterButton } from "../shared/CopyLetterButton";
import { ReactNode, useState } from "react";
import { call, callWithFailure } from "../../lib/calls";
import { errorSentence, errorText, Lang, openPathFailure } from "../../lib/errors";
import { asSentences } from "../../lib/sentences";
import { analytics, sounds } from "../../services";
import { InlineError } from "../shared/InlineError";
import { canPrepare, canTranslate, DocLanguage, fileName, folderNotOpened, languageChoices, nothingOpened, shownDocs, shownLanguage } from "./actions-data";
import { actionWords } from "./actions-text";
import type { JobDetail } from "./jobs-data";

type OpenedFile = "resume_pdf" | "resume_docx" | "letter_pdf";

export interface DocLinks {
  openPdf: string;
  openDocx: string;
  openLetter: string;
  notTailored: string;
  rendering: string;
}

export function DocumentsTab({
  detail,
  kind,
  lang,
  links,
  open,
  tailorButton,
  onChanged,
}: {
  detail: JobDetail;
  kind: "resume" | "letter";
  lang: Lang;
  links: DocLinks;
  open: (path: string, what: OpenedFile) => Promise<unknown>;
  tailorButton: ReactNode;
  onChanged: () => void;
}) {
  const w = actionWords[lang];
  const id = detail.view.id;
  const [busy, setBusy] = useState<"language" | "translate" | "prepare" | null>(null);
  const [error, setError] = useState<string | null>(null);
  // A file the desktop had no program for: said with where it is.
  const [unopened, setUnopened] = useState<string | null>(null);
  const [folderNote, setFolderNote] = useState<string | null>(null);
  // The choice shows at once; the program's answer follows with the reload.
  const [chosen, setChosen] = useState<DocLanguage | null>(null);
  const d = chosen && chosen !== shownLanguage(detail) ? { ...detail, documentLanguage: chosen } : detail;
  const lang_ = shownLanguage(d);
  const shown = shownDocs(d);
  const docs = shown.docs;

  const fail = (e: unknown) => {
    setBusy(null);
    setError(errorSentence(e, lang));
  };
  const openFile = (path: string, what: OpenedFile) => {
    setError(null);
    setUnopened(null);
    setFolderNote(null);
    open(path, what).catch((e: unknown) => {
      const f = openPathFailure(errorText(e), path);
      analytics.track("file_open_failed", { reason: f.reason, file_kind: what, ext: f.ext });
      if (nothingOpened(e)) setUnopened(path);
      else setError(errorSentence(e, lang));
    });
  };
  const showInFolder = (path: string) => {
    setError(null);
    setFolderNote(null);
    call("ShowInFolder", path).catch((e: unknown) => {
      // No file manager either: a note of where the file is, beside what
      // did not open; anything else is the failure it is.
      if (folderNotOpened(e)) setFolderNote(asSentences(errorText(e), lang));
      else setError(asSentences(errorSentence(e, lang) ?? "", lang) || null);
    });
  };
  const choose = (l: DocLanguage) => {
    setChosen(l);
    setBusy("language");
    setError(null);
    callWithFailure("SetDocumentLanguage", id, l).then(() => {
      setBusy(null);
      analytics.track("apply_document_language_changed", {});
      onChanged();
    }, (e) => {
      setChosen(null);
      fail(e);
    });
  };
  const translate = () => {
    setBusy("translate");
    setError(null);
    callWithFailure("GenerateDocumentTranslation", id, lang_).then(() => {
      setBusy(null);
      onChanged();
    }, fail);
  };
  const prepare = (choice: "tailor" | "default") => {
    setBusy("prepare");
    setError(null);
    callWithFailure("PrepareResume", id, choice).then(
      () => {
        setBusy(null);
        onChanged();
      },
      (e) => {
        sounds.play("shrug", id);
        fail(e);
      },
    );
  };

  const preparing = busy === "prepare" || detail.view.tailorActivity === "tailoring";
  return (
    <div className="job-docs" data-doc-language={lang_}>
      {detail.tailored !== null && !detail.tailored.untailored && (
        <label className="doc-language">
          {w.docLanguage}
          <select
            name="documentLanguage"
            value={lang_}
            disabled={busy !== null}
            onChange={(e) => choose(e.target.value as DocLanguage)}
          >
            {languageChoices(d).map((l) => (
              <option key={l} value={l}>
                {w.languages[l]}
              </option>
            ))}
          </select>
        </label>
      )}
      {detail.tailorRenderPending && <p>{links.rendering}</p>}
      {docs && kind === "resume" && (
        <>
          {docs.untailored && <p className="muted">{w.untailored}</p>}
          <p className="doc-actions">
            {docs.pdfPath && (
              <button type="button" data-action="open-pdf" onClick={() => openFile(docs.pdfPath, "resume_pdf")}>
                {links.openPdf}
              </button>
            )}
            {docs.docxPath && (
              <button type="button" data-action="open-docx" onClick={() => openFile(docs.docxPath, "resume_docx")}>
                {links.openDocx}
              </button>
            )}
          </p>
        </>
      )}
      {docs && kind === "letter" && (
        <>
          <pre className="letter">{docs.coverLetter}</pre>
          {docs.coverLetterPdfPath && (
            <button type="button" data-action="open-letter" onClick={() => openFile(docs.coverLetterPdfPath, "letter_pdf")}>
              {links.openLetter}
            </button>
          )}
          <CopyLetterButton jobId={id} letter={docs.coverLetter} lang={lang} />
        </>
      )}
      {!docs && !shown.translated && <p>{links.notTailored}</p>}
      {(shown.pending || (shown.translated && !docs)) && (
        <div className="doc-translate">
          {!docs && <p>{w.notTranslated}</p>}
          {canTranslate(d) && (
            <button type="button" className="secondary" data-action="translate" disabled={busy !== null} onClick={translate}>
              {busy === "translate" ? w.translating : shown.pending ? w.remake : w.translate(w.languages[lang_])}
            </button>
          )}
        </div>
      )}
      {/* Each way to make the documents says in a line what it makes. */}
      <div className="doc-prepare">
        {/* A sent application keeps the documents it went with. */}
        {canPrepare(detail.view) && (
          <div className="doc-choice">
            {tailorButton}
            <small className="muted" data-makes="tailor">{w.makesTailor}</small>
          </div>
        )}
        {kind === "resume" && !canPrepare(detail.view) && (
          <p className="muted" data-prepare="sent">
            {w.prepareSent}
          </p>
        )}
        {kind === "resume" && canPrepare(detail.view) && (
          <>
            {(
              [
                ["tailor", w.prepareTailor, w.makesPrepareTailor],
                ["default", w.prepareDefault, w.makesPrepareDefault],
              ] as const
            ).map(([choice, label, makes]) => (
              <div className="doc-choice" key={choice}>
                <button type="button" className="secondary" data-action={`prepare-${choice}`} disabled={preparing} onClick={() => prepare(choice)}>
                  {label}
                </button>
                <small className="muted" data-makes={`prepare-${choice}`}>
                  {makes}
                </small>
              </div>
            ))}
          </>
        )}
      </div>
      {preparing && kind === "resume" && (
        <p role="status" className="prepare-progress">
          {w.preparing}
        </p>
      )}
      {unopened && (
        <div className="open-failed" role="alert" data-open-failed={unopened}>
          <p>
            {w.openNothing(fileName(unopened))} {w.openWhere(unopened)}
          </p>
          <button type="button" className="secondary" data-action="show-in-folder" onClick={() => showInFolder(unopened)}>
            {w.showInFolder}
          </button>
          {folderNote && (
            <p className="muted" data-folder-note="">
              {folderNote}
            </p>
          )}
        </div>
      )}
      <InlineError text={error} />
    </div>
  );
}
