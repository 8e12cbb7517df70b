# Installs the build into WORK/destdir (prefix /usr, then the relocated prefix /opt/fv) and runs
# the installed programs from there. Run as:
#   cmake -DBUILD=<build> -DWORK=<scratch> -DVERSION=<x.y.z> -DGUI=ON|OFF -P check_install.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/here ${WORK}/state)
set(dest ${WORK}/destdir)

function(fail)
    list(JOIN ARGN " " text)
    message(FATAL_ERROR "${text}")
endfunction()

foreach(prefix /usr /opt/fv)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${dest}
            ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        fail("cmake --install --prefix ${prefix} failed: ${out}${err}")
    endif()
endforeach()

set(usr ${dest}/usr)
set(expected
    bin/flowvantage-cli
    share/man/man1/flowvantage-cli.1.gz
    share/bash-completion/completions/flowvantage-cli
    share/doc/flowvantage/run-report.md
    share/flowvantage/examples/shop.FVG
    share/flowvantage/examples/workshop.FVG)
if(GUI)
    list(APPEND expected
        bin/flowvantage
        share/man/man1/flowvantage.1.gz
        share/flowvantage/HELP.HLP
        share/flowvantage/splash.dmo
        share/applications/flowvantage.desktop
        share/mime/packages/flowvantage.xml
        share/icons/hicolor/scalable/apps/flowvantage.svg
        share/icons/hicolor/48x48/apps/flowvantage.png
        share/icons/hicolor/256x256/apps/flowvantage.png)
endif()
foreach(f ${expected})
    if(NOT EXISTS ${usr}/${f})
        fail("not installed: ${usr}/${f}")
    endif()
endforeach()
# Nothing of the build's own tools or tests is installed.
file(GLOB_RECURSE stray ${usr}/bin/*test* ${usr}/bin/fv_*)
if(stray)
    fail("installed but not part of the program: ${stray}")
endif()

# The installed runner, from a directory of its own: it runs an installed example, names the
# version of the build, and leaves no file in the current directory (the diagnosis copies go to
# the state directory).
execute_process(COMMAND ${usr}/bin/flowvantage-cli --version
    OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "flowvantage-cli ${VERSION}\n")
    fail("flowvantage-cli --version said \"${out}\" (status ${rc})")
endif()
foreach(root ${usr} ${dest}/opt/fv)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_STATE_HOME=${WORK}/state
            ${root}/bin/flowvantage-cli run ${root}/share/flowvantage/examples/shop.FVG
        WORKING_DIRECTORY ${WORK}/here
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT out MATCHES "Normal completion")
        fail("${root}/bin/flowvantage-cli run shop.FVG: status ${rc}: ${out}${err}")
    endif()
endforeach()
file(GLOB left ${WORK}/here/*)
if(left)
    fail("flowvantage-cli left files in the current directory: ${left}")
endif()
if(NOT EXISTS ${WORK}/state/flowvantage/fvg.qmz)
    fail("the diagnosis copy is not in the state directory ${WORK}/state/flowvantage")
endif()

if(NOT GUI)
    return()
endif()
# The installed desktop program, at both prefixes, on the offscreen platform: it opens the
# installed example given as its argument, runs it and takes its picture.
foreach(root ${usr} ${dest}/opt/fv)
    string(MAKE_C_IDENTIFIER "${root}" tag)
    set(picture ${WORK}/${tag}.png)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            XDG_STATE_HOME=${WORK}/state
            ${root}/bin/flowvantage ${root}/share/flowvantage/examples/shop.FVG --run
            --screenshot ${picture}
        WORKING_DIRECTORY ${WORK}/here
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    # The model given as the argument was opened and ran to its end.
    if(NOT rc EQUAL 0 OR NOT EXISTS ${picture} OR NOT err MATCHES "Information: Normal completion")
        fail("${root}/bin/flowvantage: status ${rc}: ${out}${err}")
    endif()
    file(SIZE ${picture} size)
    if(size LESS 10000)
        fail("${picture} is only ${size} bytes")
    endif()
endforeach()
# Without its data an installed program says so in one line and ends with status 2.
file(RENAME ${dest}/opt/fv/share/flowvantage ${dest}/opt/fv/share/flowvantage.away)
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
        ${dest}/opt/fv/bin/flowvantage --screenshot ${WORK}/none.png
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "flowvantage: [^\n]*/opt/fv/share/flowvantage: the program.s data cannot be found\n")
    fail("without its data: status ${rc}, \"${err}\"")
endif()
