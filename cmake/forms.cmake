# Stored forms as resources of an executable.
#
# qv_form_resources(TARGET FORMFILE... [SEARCH folder...])
#
# Embeds each form file and every file it names into TARGET, in language 2052 (simplified Chinese), where
# forms::LoadStoredFormResource finds them:
#   - the form file as a resource of type FORM named by the file's base name in upper case
#     (installer/FrmInstall.toml -> FRMINSTALL; the base name is the form's name);
#   - each file it names (`image = { file = "ImgBj.png" }`) as a resource of type FORMFILE named by that file name
#     in upper case (IMGBJ.PNG), looked for in the SEARCH folders, then beside the form file, then in assets/.
# A file that two forms name is embedded once. The .rc file is made when CMake configures; a change to a form file
# configures again, so that the files it names are always the ones embedded.
function(qv_form_resources target)
  cmake_parse_arguments(F "" "" "SEARCH" ${ARGN})
  # Every statement follows a LANGUAGE line (4, 2: LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), which also keeps
  # windres from joining a file path with the quoted name on the next line into one string.
  set(rc)
  set(embedded)
  set(depends)
  foreach(form ${F_UNPARSED_ARGUMENTS})
    get_filename_component(form ${form} ABSOLUTE)
    get_filename_component(formDir ${form} DIRECTORY)
    get_filename_component(formName ${form} NAME_WE)
    string(TOUPPER ${formName} resourceName)
    string(APPEND rc "LANGUAGE 4, 2\n\"${resourceName}\" FORM \"${form}\"\n")
    list(APPEND depends ${form})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${form})

    file(READ ${form} text)
    string(REGEX MATCHALL "{[ \t]*file[ \t]*=[ \t]*\"[^\"\n]*\"[ \t]*}" references "${text}")
    foreach(reference ${references})
      string(REGEX REPLACE ".*\"([^\"]*)\".*" "\\1" name "${reference}")
      if(name STREQUAL "")
        continue()
      endif()
      string(TOUPPER ${name} resourceName)
      if(resourceName IN_LIST embedded)
        continue()
      endif()
      set(found)
      foreach(folder ${F_SEARCH} ${formDir} ${CMAKE_SOURCE_DIR}/assets)
        get_filename_component(folder ${folder} ABSOLUTE)
        if(EXISTS ${folder}/${name})
          set(found ${folder}/${name})
          break()
        endif()
      endforeach()
      if(NOT found)
        message(FATAL_ERROR "${form} names the file ${name}, which is in none of: ${F_SEARCH} ${formDir} "
                            "${CMAKE_SOURCE_DIR}/assets")
      endif()
      list(APPEND embedded ${resourceName})
      list(APPEND depends ${found})
      string(APPEND rc "LANGUAGE 4, 2\n\"${resourceName}\" FORMFILE \"${found}\"\n")
    endforeach()
  endforeach()

  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_forms.rc)
  file(CONFIGURE OUTPUT ${output} CONTENT "${rc}")
  target_sources(${target} PRIVATE ${output})
  set_source_files_properties(${output} PROPERTIES OBJECT_DEPENDS "${depends}")
endfunction()
