# The package's version: the project's, then the number of commits and the
# commit, e.g. 0.1.0+git183.g339b32d0a1b2. The count grows with each commit,
# so dpkg takes a newer build as an upgrade of an older one. Without git the
# project's version alone.
#
# Included by packaging.cmake; also run as a script to print the version of
# the checkout in SOURCE_DIR at VERSION:
#   cmake -DSOURCE_DIR=... -DVERSION=0.1.0 -P cmake/package_version.cmake
function(xbee_package_version source_dir version out)
    set(result ${version})
    find_package(Git QUIET)
    if(GIT_FOUND AND EXISTS ${source_dir}/.git)
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
                        WORKING_DIRECTORY ${source_dir} OUTPUT_VARIABLE count
                        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE count_failed)
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD
                        WORKING_DIRECTORY ${source_dir} OUTPUT_VARIABLE commit
                        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE commit_failed)
        if(NOT count_failed AND NOT commit_failed)
            set(result "${version}+git${count}.g${commit}")
        endif()
    endif()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
    xbee_package_version(${SOURCE_DIR} ${VERSION} package_version)
    message(${package_version})
endif()
