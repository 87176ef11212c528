# Written by scripts/unity-apart: pairs of sources of one target whose
# file-local names are the same (a helper or constant in an anonymous
# namespace, a static, a macro), which one batch of the batched build
# (KESTROVA_UNITY) cannot hold together. kestrova_unity_groups keeps each
# pair in different batches. A pair the script cannot see can be added by
# hand with the comment "by hand"; the script keeps those.
set(KESTROVA_UNITY_APART
  "adapters/catalog.cpp|adapters/trust.cpp" # Stamp
  "adapters/catalog_test.cpp|adapters/semver_test.cpp" # V
  "adapters/catalog_test.cpp|adapters/trust_test.cpp" # At
  "app/datadir.cpp|app/system/update_glue.cpp" # processEnv
  "app/linkedin/linkedin_assist_bindings.cpp|app/linkedin/linkedin_pause.cpp" # kMaxNoteBudget
  "app/linkedin/linkedin_pause.cpp|app/linkedin/linkedin_stats_bindings.cpp" # kDay
  "app/app_test.cpp|app/prefs_test.cpp" # Temp
  "app/account/sync_app_test.cpp|app/system/crash_glue_test.cpp" # Window
  "app/account/sync_app_test.cpp|app/system/update_glue_test.cpp" # Window
  "app/account/sync_test.cpp|app/linkedin/linkedin_reads_test.cpp" # person
  "app/jobs/apply_bindings_test.cpp|app/jobs/interview_bindings_test.cpp" # recordingWindow
  "app/jobs/apply_bindings_test.cpp|app/live/live_bindings_test.cpp" # recordingWindow
  "app/jobs/interview_bindings_test.cpp|app/linkedin/linkedin_outreach_test.cpp" # kJob
  "app/jobs/interview_bindings_test.cpp|app/live/live_bindings_test.cpp" # recordingWindow
  "app/jobs/interview_bindings_test.cpp|app/live/live_send_bindings_test.cpp" # kJob
  "app/linkedin/linkedin_assist_bindings_test.cpp|app/linkedin/linkedin_background_reads_test.cpp" # errorOf
  "app/linkedin/linkedin_assist_bindings_test.cpp|app/linkedin/linkedin_stats_bindings_test.cpp" # errorOf
  "app/linkedin/linkedin_background_reads_test.cpp|app/linkedin/linkedin_reads_app_test.cpp" # readsApp
  "app/linkedin/linkedin_background_test.cpp|app/linkedin/linkedin_view_test.cpp" # eventWindow
  "app/linkedin/linkedin_baseline_test.cpp|app/linkedin/linkedin_profile_bindings_test.cpp" # role
  "app/linkedin/linkedin_baseline_test.cpp|app/linkedin/linkedin_suggestion_fill_test.cpp" # edit role
  "app/linkedin/linkedin_outreach_test.cpp|app/live/live_send_bindings_test.cpp" # kJob
  "app/linkedin/linkedin_pause_test.cpp|app/linkedin/linkedin_suggestion_fill_test.cpp" # local
  "app/linkedin/linkedin_profile_bindings_test.cpp|app/linkedin/linkedin_suggestion_fill_test.cpp" # role
  "app/linkedin/linkedin_reads_app_test.cpp|app/linkedin/linkedin_stats_bindings_test.cpp" # readsApp
  "app/system/crash_glue_test.cpp|app/system/update_glue_test.cpp" # Window
  "apply/adapters/gupy/gupy.cpp|apply/adapters/gupy/gupy_resume.cpp" # kPoll kScriptClick
  "apply/adapters/recipe/recipe_adapter_test.cpp|apply/adapters/recipe/recipe_run_test.cpp" # Load
  "apply/adapters/workday/experience.cpp|apply/adapters/workday/wizard.cpp" # placeholderText
  "apply/adapters/workday/fill_test.cpp|apply/adapters/workday/wizard_test.cpp" # maria
  "apply/fields/choice_page.cpp|apply/fields/dates.cpp" # keyOf
  "apply/fields/choice_page.cpp|apply/fields/learn.cpp" # keyOf
  "apply/fields/choice_page.cpp|apply/fields/phone.cpp" # digitsOf
  "apply/fields/dates.cpp|apply/fields/learn.cpp" # keyOf
  "apply/fields/dates.cpp|apply/fields/phone.cpp" # digitsOf
  "apply/fields/digits.cpp|apply/fields/phone.cpp" # digitsOf
  "apply/fields/field_page.cpp|apply/fields/phone.cpp" # digitsOf
  "apply/fields/kept_page.cpp|apply/fields/phone.cpp" # digitsOf
  "apply/fields/phone.cpp|apply/fields/text_field.cpp" # digitsOf
  "apply/run/form_run.cpp|apply/run/generic.cpp" # kReadLimit
  "apply/run/form_run.cpp|apply/run/wizard.cpp" # stateOf
  "apply/step/batch.cpp|apply/step/choice_field.cpp" # labelsOf
  "apply/step/choice_field.cpp|apply/step/combo_field.cpp" # labelsOf
  "apply/step/choice_field.cpp|apply/step/suggestions.cpp" # labelsOf
  "apply/step/formmap.cpp|apply/step/remembered.cpp" # firstOf
  "apply/step/drafts_test.cpp|apply/step/formmap_test.cpp" # field
  "apply/step/fill_fields_test.cpp|apply/step/filler_test.cpp" # applicant
  "apply/step/inbox_test.cpp|apply/step/remembered_test.cpp" # kYesNo
  "ats/boards/check.cpp|ats/boards/discover.cpp" # kDefaultBoardTimeout
  "ats/boards/himalayas.cpp|ats/boards/solides.cpp" # twoLetters
  "ats/boards/recrutei.cpp|ats/boards/teamtailor.cpp" # digits
  "ats/boards/google_jobs_results_test.cpp|ats/boards/request_test.cpp" # kNow
  "ats/boards/inhire_test.cpp|ats/boards/recrutei_test.cpp" # listed
  "ats/boards/odd_postings_test.cpp|ats/boards/readers_test.cpp" # PrintTo
  "ats/boards/odd_postings_test.cpp|ats/boards/remote_test.cpp" # kRemoteOK
  "ats/boards/odd_postings_test.cpp|ats/boards/resolve_test.cpp" # PrintTo
  "ats/boards/readers_test.cpp|ats/boards/resolve_test.cpp" # PrintTo
  "ats/boards/role_search_test.cpp|ats/boards/workday_test.cpp" # kBoard
  "ats/text/affirmative.cpp|ats/text/disability_postings.cpp" # Expressions expressions
  "ats/text/affirmative.cpp|ats/text/residence.cpp" # Expressions expressions
  "ats/text/board_records.cpp|ats/text/relevance.cpp" # kMaxSkills
  "ats/text/country_names.cpp|ats/text/places.cpp" # titleAliasPlaces
  "ats/text/disability_postings.cpp|ats/text/residence.cpp" # Expressions expressions
  "ats/text/language_requirements.cpp|ats/text/residence.cpp" # Words words
  "ats/text/language_requirements.cpp|ats/text/target_roles.cpp" # Words words
  "ats/text/residence.cpp|ats/text/target_roles.cpp" # Words words
  "ats/text/set_aside_labels.cpp|ats/text/work_mode.cpp" # kModes
  "bank/achievement_test.cpp|bank/select_test.cpp" # PrintTo
  "base/format.cpp|base/time_format.cpp" # IsDigit
  "base/hash.cpp|base/time_format.cpp" # IsDigit
  "base/json.cpp|base/time_format.cpp" # IsDigit
  "base/json_scan.cpp|base/time_format.cpp" # IsDigit
  "base/regex.cpp|base/time_format.cpp" # IsDigit
  "base/text.cpp|base/time_format.cpp" # IsDigit
  "base/context_test.cpp|base/sync_test.cpp" # Eventually
  "crashreport/fingerprint.cpp|crashreport/scrub.cpp" # P Patterns
  "integrations/cache.cpp|integrations/manager.cpp" # cancelOnExit
  "linkedin/company.cpp|linkedin/jobs.cpp" # allDigits
  "linkedin/jobs.cpp|linkedin/rank.cpp" # containsAny
  "linkedin/jobs_read.cpp|linkedin/profile_text.cpp" # list
  "linkedin/host_test.cpp|linkedin/launch_test.cpp" # tempDir
  "linkedin/jobs_test.cpp|linkedin/people_test.cpp" # card
  "livebrowser/endpoint_test.cpp|livebrowser/forwarding_test.cpp" # kOrigin
  "livebrowser/forwarding_test.cpp|livebrowser/surface_test.cpp" # kForm kOrigin
  "onboarding/imports_test.cpp|onboarding/resume_review_test.cpp" # kExtracted
  "pipeline/apply_account.cpp|pipeline/apply_one.cpp" # progressJSON
  "pipeline/board_picks.cpp|pipeline/settings.cpp" # boardKey
  "pipeline/discoverer.cpp|pipeline/settings.cpp" # kGoogleJobs
  "pipeline/linkedin_intake.cpp|pipeline/tracker.cpp" # notFound
  "pipeline/auto_searches_test.cpp|pipeline/settings_test.cpp" # slugOf
  "platform/shell/notify.cpp|platform/shell/window.cpp" # State
  "profile/diff.cpp|profile/import_counts.cpp" # LanguageName
  "profile/identity.cpp|profile/matching.cpp" # Joined
  "profile/import_counts.cpp|profile/levels.cpp" # LanguageName
  "profile/apply_changes_test.cpp|profile/diff_test.cpp" # Role
  "profile/apply_changes_test.cpp|profile/profile_test.cpp" # Fixture
  "profile/diff_test.cpp|profile/profile_test.cpp" # Fixture
  "recipes/recipe_test.cpp|recipes/rules_test.cpp" # kInvalid
  "store/applications.cpp|store/outreach.cpp" # countOne
  "tasks/experience_identity_test.cpp|tasks/triage_test.cpp" # Role
  "update/updater/handover.cpp|update/updater/updater.cpp" # dirOf
  "app/jobs/auto_account_test.cpp|app/system/recipes_fetch_test.cpp" # by hand
)
