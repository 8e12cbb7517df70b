# Fails when a source folder includes a folder above it in the order of the layers
#   model < engine < results < session < cli < python | editor < views < app
# (cli and the Qt folders are siblings: neither includes the other; the Python module sits on
# cli), when a folder of the core (model, engine, results, session, cli, python) includes a Qt header, or when a front end (cli and the
# Qt folders) changes a document or a run control past the session: the document's element list
# or modified flag, the run control's context or flags. A front end calls the session's commands.
# Run as: cmake -DROOT=<source> -P check_layers.cmake
set(order model engine results session cli python editor views app)
set(allowed_model model)
set(allowed_engine model engine)
set(allowed_results model engine results)
set(allowed_session model engine results session)
set(allowed_cli model engine results session cli)
set(allowed_python model engine results session cli python)
set(allowed_editor model engine results session editor)
set(allowed_views model engine results session editor views)
set(allowed_app model engine results session editor views app)
set(core model engine results session cli python)

set(bad "")
foreach(dir ${order})
    file(GLOB_RECURSE files ${ROOT}/src/${dir}/*.h ${ROOT}/src/${dir}/*.cpp)
    foreach(f ${files})
        file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        foreach(line ${includes})
            if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/")
                set(target ${CMAKE_MATCH_1})
                list(FIND order ${target} known)
                list(FIND allowed_${dir} ${target} ok)
                if(known GREATER_EQUAL 0 AND ok LESS 0)
                    list(APPEND bad "${f}: ${dir}/ includes ${target}/")
                endif()
            elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<Q")
                list(FIND core ${dir} inCore)
                if(inCore GREATER_EQUAL 0)
                    list(APPEND bad "${f}: the core folder ${dir}/ includes Qt")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()
if(bad)
    list(JOIN bad "\n  " text)
    message(FATAL_ERROR "Includes against the order of the layers:\n  ${text}")
endif()

# Writes only the session makes. The start-up demonstration (splash.cpp) runs a model of its own,
# with a run control of its own, outside any session.
set(past_session
    "[.>](Insert|Append|DestroyAt)[ \t]*\\("
    "(Doc\\(\\)|doc|Document|Screen)[ \t]*(\\.|->)[ \t]*(Delete|Clear)[ \t]*\\("
    "Modified[ \t]*=[^=]"
    "Ctx[ \t]*\\.[ \t]*[A-Za-z]+[ \t]*=[^=]"
    "(Control\\(\\)|Control|Run\\(\\))[ \t]*(\\.|->)[ \t]*(ClearStatistics|Reset|Run|Continue)[ \t]*\\(")
foreach(dir cli python editor views app)
    file(GLOB_RECURSE files ${ROOT}/src/${dir}/*.h ${ROOT}/src/${dir}/*.cpp)
    list(FILTER files EXCLUDE REGEX "/src/app/splash\\.cpp$")
    foreach(f ${files})
        foreach(pattern ${past_session})
            # A line may hold semicolons, which a list would split: the file and the rule are told.
            file(STRINGS ${f} hits REGEX "${pattern}")
            if(hits)
                list(APPEND edits "${f}: matches ${pattern}")
            endif()
        endforeach()
    endforeach()
endforeach()
if(edits)
    list(JOIN edits "\n  " text)
    message(FATAL_ERROR "A front end changes the model or the run past the session:\n  ${text}")
endif()
