# The sources (paths below src/) that compile alone when the build batches
# each target's sources (KESTROVA_UNITY): a file-local name of theirs (a
# helper or constant in an anonymous namespace) is also one of a neighbour's
# in the same target, which one batch cannot hold twice. A new source whose
# local names clash with a neighbour's can join this list, or rename them.
set(KESTROVA_UNITY_ALONE
  adapters/semver_test.cpp
  adapters/trust.cpp
  adapters/trust_test.cpp
  app/account/sync_app_test.cpp
  app/account/sync_test.cpp
  app/jobs/interview_bindings_test.cpp
  app/jobs/manual_bindings.cpp
  app/jobs/tracker_bindings.cpp
  app/linkedin/linkedin_outreach_test.cpp
  app/linkedin/linkedin_pause.cpp
  app/linkedin/linkedin_profile_bindings_test.cpp
  app/linkedin/linkedin_stats_bindings.cpp
  app/linkedin/linkedin_stats_bindings_test.cpp
  app/linkedin/linkedin_suggestion_fill_test.cpp
  app/linkedin/linkedin_view_test.cpp
  app/live/live_bindings_test.cpp
  app/live/live_send_bindings_test.cpp
  app/prefs_test.cpp
  app/system/update_glue.cpp
  app/system/update_glue_test.cpp
  apply/adapters/gupy/gupy_resume.cpp
  apply/adapters/recipe/recipe_run_test.cpp
  apply/adapters/workday/wizard.cpp
  apply/adapters/workday/wizard_test.cpp
  apply/answers/options_test.cpp
  apply/answers/resolver_test.cpp
  apply/fields/dates.cpp
  apply/fields/phone.cpp
  apply/fields/text_field.cpp
  apply/page/pointer.cpp
  apply/run/generic.cpp
  apply/run/wizard.cpp
  apply/step/combo_field.cpp
  apply/step/combo_field_test.cpp
  apply/step/filler_test.cpp
  apply/step/formmap_test.cpp
  apply/step/inbox_test.cpp
  apply/step/remembered.cpp
  apply/step/remembered_test.cpp
  ats/boards/discover.cpp
  ats/boards/recrutei_test.cpp
  ats/boards/request_test.cpp
  ats/boards/resolve_test.cpp
  ats/boards/solides.cpp
  ats/boards/teamtailor.cpp
  ats/boards/workday_test.cpp
  ats/text/disability_postings.cpp
  ats/text/disability_postings_test.cpp
  ats/text/html_text_test.cpp
  ats/text/place_texts.cpp
  ats/text/places.cpp
  ats/text/prefilter_test.cpp
  ats/text/reason_sentences_test.cpp
  ats/text/relevance.cpp
  ats/text/relevance_test.cpp
  ats/text/residence.cpp
  ats/text/residence_test.cpp
  ats/text/role_suggestions_test.cpp
  ats/text/role_tokens_test.cpp
  ats/text/set_aside_labels_test.cpp
  ats/text/target_roles.cpp
  ats/text/target_roles_test.cpp
  ats/text/title_families_test.cpp
  ats/text/work_mode.cpp
  bank/select_test.cpp
  base/format_float.cpp
  base/sync_test.cpp
  base/text.cpp
  base/text_test.cpp
  base/time_format.cpp
  base/url.cpp
  crashreport/scrub.cpp
  integrations/manager.cpp
  integrations/manager_test.cpp
  integrations/refresh_test.cpp
  integrations/updates_test.cpp
  integrations/view_test.cpp
  linkedin/jobs.cpp
  linkedin/launch_test.cpp
  linkedin/people_test.cpp
  linkedin/profile_text.cpp
  linkedin/rank.cpp
  linkedin/window.cpp
  livebrowser/forwarding_test.cpp
  livebrowser/popups.cpp
  livebrowser/send_intent.cpp
  livebrowser/surface.cpp
  livebrowser/surface_test.cpp
  livebrowser/thumbs.cpp
  onboarding/resume_review_test.cpp
  pipeline/apply_one.cpp
  pipeline/apply_retry_test.cpp
  pipeline/companion_boards.cpp
  pipeline/doc_languages.cpp
  pipeline/job_detail_test.cpp
  pipeline/learned_boards_sync_test.cpp
  pipeline/live_batch_test.cpp
  pipeline/manual_answers_test.cpp
  pipeline/reasons_test.cpp
  pipeline/resume_prep_test.cpp
  pipeline/review_test.cpp
  pipeline/screening_stage.cpp
  pipeline/settings.cpp
  pipeline/settings_service.cpp
  pipeline/tailor.cpp
  pipeline/tailor_test.cpp
  pipeline/tracker.cpp
  pipeline/triage.cpp
  pipeline/triage_test.cpp
  platform/shell/window.cpp
  profile/diff_test.cpp
  profile/import_counts.cpp
  profile/levels.cpp
  profile/matching.cpp
  profile/matching_test.cpp
  recipes/rules_test.cpp
  store/interviews_test.cpp
  store/migrations_data.cpp
  store/open_test.cpp
  store/outreach.cpp
  store/processes_test.cpp
  store/queues_test.cpp
  store/set_aside_test.cpp
  store/signals_test.cpp
  store/stages_test.cpp
  store/store_test.cpp
  store/sync_data_test.cpp
  store/tailored.cpp
  store/tracker_test.cpp
  tasks/triage_test.cpp
  update/updater/updater.cpp
)

# Marks the listed sources of the current folder, and of the given
# sub-folders of it, to compile alone.
function(kestrova_unity_alone)
  file(RELATIVE_PATH here ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(dirs ${here})
  foreach(sub IN LISTS ARGN)
    list(APPEND dirs ${here}/${sub})
  endforeach()
  foreach(f IN LISTS KESTROVA_UNITY_ALONE)
    get_filename_component(dir ${f} DIRECTORY)
    if(dir IN_LIST dirs)
      set_source_files_properties(${PROJECT_SOURCE_DIR}/src/${f}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
