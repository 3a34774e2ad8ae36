# Locates the LibreOffice UNO SDK and generates the C++ headers of the UNO types
# the program uses into the build tree (never checked in).

set(LO_PROGRAM_DIR "/usr/lib/libreoffice/program" CACHE PATH "LibreOffice program folder")
set(LO_SDK_DIR "/usr/lib/libreoffice/sdk" CACHE PATH "LibreOffice SDK folder")
set(LO_INCLUDE_DIR "/usr/include/libreoffice" CACHE PATH "LibreOffice SDK headers")

find_program(CPPUMAKER cppumaker HINTS "${LO_SDK_DIR}/bin" REQUIRED)
set(LO_TYPES_RDB "${LO_PROGRAM_DIR}/types.rdb")
set(LO_OFFAPI_RDB "${LO_PROGRAM_DIR}/types/offapi.rdb")
foreach(rdb IN ITEMS "${LO_TYPES_RDB}" "${LO_OFFAPI_RDB}")
    if(NOT EXISTS "${rdb}")
        message(FATAL_ERROR "UNO type library ${rdb} not found; install libreoffice-dev")
    endif()
endforeach()

# cppumaker follows dependencies, so naming the types used directly is enough.
set(SLABWRIGHT_UNO_TYPES
    com.sun.star.uno.DeploymentException
    com.sun.star.uno.XComponentContext
    # The base classes of the program's own UNO objects (cppuhelper) need these.
    com.sun.star.uno.XWeak
    com.sun.star.uno.XAggregation
    com.sun.star.lang.XTypeProvider
    com.sun.star.bridge.UnoUrlResolver
    com.sun.star.bridge.XUnoUrlResolver
    com.sun.star.connection.NoConnectException
    com.sun.star.lang.DisposedException
    com.sun.star.lang.IllegalArgumentException
    com.sun.star.lang.XMultiComponentFactory
    com.sun.star.lang.XMultiServiceFactory
    com.sun.star.lang.XComponent
    com.sun.star.io.IOException
    com.sun.star.io.SequenceInputStream
    com.sun.star.io.XInputStream
    com.sun.star.beans.PropertyValue
    com.sun.star.beans.NamedValue
    com.sun.star.beans.XPropertySet
    com.sun.star.beans.XPropertyState
    com.sun.star.beans.XPropertySetInfo
    com.sun.star.drawing.XDrawPageSupplier
    com.sun.star.drawing.XDrawPage
    com.sun.star.container.XIndexAccess
    com.sun.star.datatransfer.XTransferableSupplier
    com.sun.star.datatransfer.XTransferable
    com.sun.star.datatransfer.DataFlavor
    com.sun.star.frame.Desktop
    com.sun.star.frame.XDesktop
    com.sun.star.frame.XDesktop2
    com.sun.star.frame.XComponentLoader
    com.sun.star.frame.DispatchHelper
    com.sun.star.frame.XDispatchHelper
    com.sun.star.frame.XDispatchProvider
    com.sun.star.frame.XFrame
    com.sun.star.frame.XController
    com.sun.star.frame.XModel
    com.sun.star.frame.DispatchResultEvent
    com.sun.star.frame.DispatchResultState
    com.sun.star.frame.TerminationVetoException
    com.sun.star.document.MacroExecMode
    com.sun.star.document.UpdateDocMode
    com.sun.star.sheet.XSpreadsheetDocument
    com.sun.star.sheet.XSpreadsheets
    com.sun.star.sheet.XSpreadsheet
    com.sun.star.sheet.XSheetCellCursor
    com.sun.star.sheet.XSheetCellRange
    com.sun.star.sheet.XUsedAreaCursor
    com.sun.star.sheet.XCellRangeAddressable
    com.sun.star.sheet.XCellRangesQuery
    com.sun.star.sheet.XSheetCellRanges
    com.sun.star.sheet.XSpreadsheets2
    com.sun.star.sheet.XSpreadsheetView
    com.sun.star.frame.XLoadable
    com.sun.star.document.XUndoManager
    com.sun.star.document.XUndoManagerSupplier
    com.sun.star.sheet.XSheetAnnotationsSupplier
    com.sun.star.sheet.XSheetAnnotations
    com.sun.star.sheet.CellFlags
    com.sun.star.sheet.XUniqueCellFormatRangesSupplier
    com.sun.star.sheet.XDatabaseRanges
    com.sun.star.sheet.XSheetFilterable
    com.sun.star.sheet.XSheetFilterDescriptor
    com.sun.star.sheet.TableFilterField
    com.sun.star.sheet.FilterOperator
    com.sun.star.table.XColumnRowRange
    com.sun.star.table.XTableRows
    com.sun.star.util.XMergeable
    com.sun.star.util.XProtectable
    com.sun.star.table.CellRangeAddress
    com.sun.star.table.XCell
    com.sun.star.table.XCellRange
    com.sun.star.text.XTextRange
    com.sun.star.view.XSelectionSupplier
    com.sun.star.util.XCloseable
    com.sun.star.frame.XStorable
    com.sun.star.container.XNamed
    com.sun.star.awt.FontWeight
    com.sun.star.awt.PosSize
    com.sun.star.awt.XTopWindow2
    com.sun.star.util.CloseVetoException
    com.sun.star.util.XChangesBatch
    com.sun.star.configuration.theDefaultProvider
    com.sun.star.task.XInteractionHandler
    com.sun.star.task.XInteractionRequest
    com.sun.star.task.XInteractionAbort
    com.sun.star.task.XInteractionApprove
    com.sun.star.task.XInteractionDisapprove
    com.sun.star.task.PasswordRequest
    com.sun.star.task.DocumentPasswordRequest2
    com.sun.star.task.ErrorCodeRequest
    com.sun.star.document.NoSuchFilterRequest
    com.sun.star.document.AmbigousFilterRequest
    com.sun.star.document.FilterOptionsRequest
    com.sun.star.document.XInteractionFilterOptions
    com.sun.star.document.BrokenPackageRequest
    com.sun.star.document.LockedDocumentRequest
    com.sun.star.document.LockFileCorruptRequest
    com.sun.star.document.LockFileIgnoreRequest
    com.sun.star.document.OwnLockOnDocumentRequest
    com.sun.star.ucb.InteractiveIOException
    com.sun.star.sheet.XFormulaTokens
    com.sun.star.sheet.FormulaToken
    com.sun.star.sheet.SingleReference
    com.sun.star.sheet.ComplexReference
    com.sun.star.sheet.ExternalReference
    com.sun.star.sheet.ReferenceFlags
    com.sun.star.sheet.XFormulaOpCodeMapper
    com.sun.star.sheet.XFormulaParser
    com.sun.star.sheet.AddressConvention
    com.sun.star.sheet.FormulaOpCodeMapEntry
    com.sun.star.sheet.FormulaLanguage
    com.sun.star.sheet.FormulaMapGroup
    com.sun.star.sheet.FormulaMapGroupSpecialOffset
    com.sun.star.sheet.XCellRangesQuery
    com.sun.star.sheet.XCalculatable
    com.sun.star.sheet.CellFlags
    com.sun.star.sheet.XSheetCellRanges
    com.sun.star.sheet.XCellRangeData
    com.sun.star.sheet.XCellRangeFormula
    com.sun.star.sheet.XArrayFormulaRange
    com.sun.star.table.CellAddress
    com.sun.star.util.XNumberFormatsSupplier
    com.sun.star.util.XNumberFormatTypes
    com.sun.star.util.NumberFormat
    com.sun.star.lang.Locale
    com.sun.star.style.XStyleFamiliesSupplier
    com.sun.star.container.XNameAccess
    com.sun.star.util.XNumberFormats
    com.sun.star.util.Date
    com.sun.star.sheet.XSheetAnnotation
    com.sun.star.sheet.XSheetAnnotationAnchor
    com.sun.star.sheet.FormulaResult
    com.sun.star.sheet.ValidationType
    com.sun.star.sheet.XCellRangeReferrer
    com.sun.star.sheet.XCellRangesAccess
    com.sun.star.sheet.XSheetCondition
)
list(TRANSFORM SLABWRIGHT_UNO_TYPES PREPEND "-T" OUTPUT_VARIABLE _uno_type_args)

set(UNO_GENERATED_DIR "${CMAKE_BINARY_DIR}/uno-headers")
set(UNO_STAMP "${UNO_GENERATED_DIR}/.stamp")
add_custom_command(
    OUTPUT "${UNO_STAMP}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${UNO_GENERATED_DIR}"
    COMMAND "${CPPUMAKER}" -Gc "-O${UNO_GENERATED_DIR}" ${_uno_type_args}
            "${LO_TYPES_RDB}" "${LO_OFFAPI_RDB}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${UNO_STAMP}"
    DEPENDS "${LO_TYPES_RDB}" "${LO_OFFAPI_RDB}" "${CMAKE_CURRENT_LIST_FILE}"
    COMMENT "Generating UNO C++ headers"
    VERBATIM)
add_custom_target(uno_headers DEPENDS "${UNO_STAMP}")

add_library(UnoSdk INTERFACE)
add_dependencies(UnoSdk uno_headers)
target_include_directories(UnoSdk SYSTEM INTERFACE "${UNO_GENERATED_DIR}" "${LO_INCLUDE_DIR}")
target_compile_definitions(UnoSdk INTERFACE LINUX UNX CPPU_ENV=gcc3)
target_link_directories(UnoSdk INTERFACE "${LO_SDK_DIR}/lib")
target_link_libraries(UnoSdk INTERFACE uno_cppuhelpergcc3 uno_cppu uno_sal)
target_link_options(UnoSdk INTERFACE "-Wl,-rpath-link,${LO_PROGRAM_DIR}" "-Wl,-rpath,${LO_PROGRAM_DIR}")
