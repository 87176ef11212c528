# Written by scripts/unity-apart: pairs of sources of one target whose
# file-local names are the same (a helper or constant in an anonymous
# namespace, a static, a macro), which one batch of the batched build
# (KESTROVA_UNITY) cannot hold together. kestrova_unity_groups keeps each
# pair in different batches. A pair the script cannot see can be added by
# hand with the comment "by hand"; the script keeps those.
set(KESTROVA_UNITY_APART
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
  "apply/fields/choice_page.cpp|apply/fields/learn.cpp" # keyOf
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
  "ats/text/board_records.cpp|ats/text/relevance.cpp" # kMaxSkills
  "ats/text/country_names.cpp|ats/text/places.cpp" # titleAliasPlaces
  "ats/text/language_requirements.cpp|ats/text/target_roles.cpp" # Words words
  "ats/text/set_aside_labels.cpp|ats/text/work_mode.cpp" # kModes
  "bank/achievement_test.cpp|bank/select_test.cpp" # PrintTo
  "linkedin/company.cpp|linkedin/jobs.cpp" # allDigits
  "linkedin/jobs.cpp|linkedin/rank.cpp" # containsAny
  "linkedin/jobs_read.cpp|linkedin/profile_text.cpp" # list
  "pipeline/apply_account.cpp|pipeline/apply_one.cpp" # progressJSON
  "pipeline/board_picks.cpp|pipeline/settings.cpp" # boardKey
  "pipeline/discoverer.cpp|pipeline/settings.cpp" # kGoogleJobs
  "pipeline/linkedin_intake.cpp|pipeline/tracker.cpp" # notFound
  "pipeline/auto_searches_test.cpp|pipeline/settings_test.cpp" # slugOf
  "store/applications.cpp|store/outreach.cpp" # countOne
  "app/jobs/auto_account_test.cpp|app/system/recipes_fetch_test.cpp" # by hand
)
